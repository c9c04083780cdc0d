// Module revrpp (receives).
#include "write/ptx_revrpp_receive.h"

#include <cmath>

#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {

namespace {
constexpr const char* kLine = "    AUXRECV %d %d %.10f %.10g %d 0 %d %d %d -1:U 4177951 -1 ''\n";
double tidy_pan(double pan) { return std::fabs(pan) < 5e-11 ? 0.0 : pan; }
std::string numbered(const char* name, int n) {
  std::string text;
  appendf(text, "%s %d", name, n);
  return text;
}
}  // namespace

int write_receive(std::string& out, int n, double level_db, bool post_fader,
                  const ptxread::AutoLane* volume_lane, const ptxread::AutoLane* mute_lane,
                  double pan, int phase, const ptxread::SendRec* send, const ReceiveRec& receive) {
  WriterState& st = writer();
  const int m = mute_lane != nullptr && mute_lane->points.empty() && mute_lane->initial != 0 ? 1 : 0;
  const double g = std::pow(10.0, level_db / 20.0);
  const bool volume_empty = volume_lane == nullptr || volume_lane->points.empty();
  const int mode = receive.mode;
  // REAPER's source and destination channel: 0 the first pair, 1024 + c the one channel c.
  const int channel = receive.channel >= 0 ? 1024 + receive.channel : 0;
  // A receive whose level moves plays its envelope alone: the line's volume is 1 and the
  // envelope holds the lane's own levels (the send's level is the lane's first value, so a
  // volume of that level would count it twice, and the points divided by it would leave the
  // range a REAPER volume envelope holds for a send that starts far down).
  if (mode <= 0) {
    appendf(out, "    AUXRECV %d %d %.10f %g %d 0 %d %d %d -1:U 4177951 -1 ''\n", n,
            post_fader ? 0 : 3, volume_empty ? g : 1.0, pan, m, phase, channel, channel);
  } else if (mode == 1) {
    appendf(out, kLine, n, 0, volume_empty ? g * receive.gain : 1.0, tidy_pan(receive.pan), m, phase, channel,
            channel);
  } else if (mode == 2) {
    appendf(out, kLine, n, 0, 1.0, 0.0, m, phase, channel, channel);
  } else {
    const double volume = receive.level_lane != nullptr || !volume_empty ? 1.0 : g * receive.gain;
    appendf(out, kLine, n, 3, volume, tidy_pan(receive.pan), m, receive.phase_value, channel, channel);
  }

  if (st.model_output && send != nullptr && (send->follow_main_pan >= 0 || send->has_bus_path)) {
    out += "    <PROTOOLS\n";
    if (send->follow_main_pan >= 0) appendf(out, "      FOLLOW_MAIN_PAN on=%d\n", send->follow_main_pan);
    if (send->has_bus_path) {
      appendf(out, "      BUS_PATH id=%08x%08x", send->bus_path_id.high, send->bus_path_id.low);
      if (send->has_parent_path) {
        appendf(out, " parent_id=%08x%08x", send->parent_path_id.high, send->parent_path_id.low);
      }
      out += "\n";
    }
    out += "    >\n";
  }

  int counted = 0;
  if (mode == 2) {
    TimedValues gains = receive.gain_points;
    for (auto& point : gains) point.second *= g;
    write_point_envelope(out, "AUXVOLENV", n, gains, level_db);
    write_point_envelope(out, "AUXPANENV", n, receive.pan_points, 0);
  } else if (mode == 3 && receive.level_lane != nullptr) {
    st.receive_short_form = true;
    st.aux_volume_scale = g * receive.gain;
    st.receive_initial_tenths = std::floor(level_db * 10 + 0.5);
    write_envelope(out, numbered("AUXVOLENV", n), *receive.level_lane, kVolume, "    ", false);
    st.receive_short_form = false;
    st.aux_volume_scale = 1;
  } else if (!volume_empty) {
    // The lane's own levels, with the pan-law or fader correction of modes 1 and 3 on them.
    st.aux_volume_scale = mode == 1 || mode == 3 ? receive.gain : 1.0;
    counted += write_envelope(out, numbered("AUXVOLENV", n), *volume_lane, kVolume, "    ", true);
    st.aux_volume_scale = 1;
  }
  if (mute_lane != nullptr && !mute_lane->points.empty()) {
    counted += write_envelope(out, numbered("AUXMUTEENV", n), *mute_lane, kMute, "    ", true);
  }
  return counted;
}

int write_receive(std::FILE* file, int n, double level_db, bool post_fader,
                  const ptxread::AutoLane* volume_lane, const ptxread::AutoLane* mute_lane,
                  double pan, int phase, const ptxread::SendRec* send, const ReceiveRec& receive) {
  std::string text;
  const int count =
      write_receive(text, n, level_db, post_fader, volume_lane, mute_lane, pan, phase, send, receive);
  write_text(file, text);
  return count;
}

}  // namespace korrin::revrpp
