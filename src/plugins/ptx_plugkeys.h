// Module plugkeys: the side-chain key inputs of written inserts.
//
// In REAPER a compressor or gate hears its key on a pair of its track's channels (3/4 or
// another pair) that other tracks send into; in Pro Tools it is the insert's key input, a mono
// bus (the left leg of the key aux track's stereo bus). While writing a track's chain the
// plug-ins element records a `KeyWant` for each insert that asks for a two-channel key.
// After every chain of the pass is written, `key_input` settles them against what the sends
// planner decided (`SendsKeyPlan`, made from its plan by `sends_key_plan`): it writes the key
// input ("__key", and Dyn3's External Key "l_sldE" 1) or notes why it is not written, and takes
// back Dyn3's provisional "listens to the track itself" note.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "routing/ptx_mmsends.h"

namespace korrin {

// The sends planner's decision on one plug-in key (its key input record: the keyed track's
// number and plug-in, and either the reason the key is not written or its receive's mode,
// source track, key aux track and bus); `used` is set when a key request takes it.
struct KeyDecision {
  KeyReceiveEntry entry;
  bool used = false;
};

// What the keys read of the sends planner's plan: per track index (the project track number),
// the first channel (zero-based, decimal) of each receive that arrives on it; the decisions.
struct SendsKeyPlan {
  std::map<std::int32_t, std::vector<std::string>> arrivals;
  std::vector<KeyDecision> decisions;
};

// The key plan of a sends plan over the project's tracks as the planner scanned them: every
// receive of a track (folder receives aside) arrives on its destination channel; the planner's
// key inputs are the decisions.
SendsKeyPlan sends_key_plan(const SendsPlan& plan, const std::vector<TrackScan>& rows);

// The key channels text: "?" for a negative channel, else "3/4" for channel 2.
std::string key_channels_text(std::int32_t channel);

// The key input's name: "Bus " and the bus name from its fifth character up to the first "-"
// at or after it ("Bus 3-4" gives "Bus 3").
std::string key_input_name(const std::string& bus);

// Settles every key request of the pass's chains, in chain order; `plan` is null when the
// sends element made no plan.
void key_input(PlugLibrary& lib, std::vector<ChainResult>& chains, SendsKeyPlan* plan);

}  // namespace korrin
