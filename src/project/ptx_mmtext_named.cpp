// Module mmtext: named-field lines. The model writes every word of a line it knows under its
// field's name (VOLPAN volume_db=0 pan=0 _3=-1 ...), gains in dB; the names tell a reader of
// the model what a number means, and which rules wrote them. Two rewrites work on the named
// form of an item's lines: the fade lengths, and the sign of a take volume (REAPER's way of
// inverting a take's polarity).
#include "project/ptx_mmtext_values.h"

#include <array>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_core.h"

namespace korrin::mmtext {

namespace {

using Span = std::pair<std::size_t, std::size_t>;
// The callers here pass the index of the last word they need, with the key as word 0, so the
// largest value sets no limit.
constexpr std::size_t kEveryWord = static_cast<std::size_t>(-1);  // word_spans: every word

// Error texts.
constexpr std::string_view kNamedNewer = " line in named form, newer than the file's version";
// Stands between "a " plus the key and the offending word; the caller adds the closing
// parenthesis.
constexpr std::string_view kDbUnreadable = " gain in dB that cannot be read (";
constexpr std::string_view kNotNamed = " line whose field ";
constexpr std::string_view kNotNamedMid = " is not named ";
constexpr std::string_view kWrittenLinear = " gain written linear (";
// Begins with the parenthesis that closes the one opened in kWrittenLinear, so the two must be
// used as a pair around the word.
constexpr std::string_view kWrittenLinearTail = ") whose text version 26's rule writes in dB";
constexpr std::string_view kFadeNotOverride =
    " line whose length_set= comes with a length that is not an override's (";
constexpr std::string_view kPolarityMisplaced = " field that is not right after its take volume";
constexpr std::string_view kNegativeWithout = "a negative take volume (";
constexpr std::string_view kNegativeWithoutMid = ") without its ";
constexpr std::string_view kNegativeWithoutTail =
    " field in a middle-model file of version 68 or later";

// From this version a take volume without a dB form is still written positive with its
// polarity word, and a gain written linear that has a dB form is refused.
constexpr std::int32_t kStrictFrom = 68;

// The group attribute names, fields 1 to 25 of GROUP_FLAGS and GROUP_FLAGS_HIGH.
constexpr std::string_view kGroupNames[] = {
    "volume_lead",         "volume_follow",  "pan_lead",           "pan_follow",
    "mute_lead",           "mute_follow",    "solo_lead",          "solo_follow",
    "recarm_lead",         "recarm_follow",  "polarity_lead",      "polarity_follow",
    "automode_lead",       "automode_follow", "volume_reverse",    "pan_reverse",
    "no_lead_when_follow", "width_reverse",  "width_lead",         "width_follow",
    "vca_lead",            "vca_follow",     "vca_follow_prefx",   "media_edit_lead",
    "media_edit_follow"};
// The names of version 18: fields 9 to 12 and 15 to 20 unnamed, 22 entries.
constexpr std::string_view kGroupNames18[] = {
    "volume_lead",     "volume_follow", "pan_lead", "pan_follow", "mute_lead", "mute_follow",
    "solo_lead",       "solo_follow",   "",         "",           "",          "",
    "automode_lead",   "automode_follow", "",       "",           "",          "",
    "",                "",              "vca_lead", "vca_follow"};

// In these tables entry 0 names field 1. An empty entry holds its place so that later names keep
// their field numbers; field_name writes such a field by number, here "_3=".
constexpr std::string_view kSampleRate[] = {"rate_hz", "use_rate", ""};
constexpr std::string_view kTempo[] = {"bpm", "meter_num", "meter_den"};
constexpr std::string_view kProjectPlayRate[] = {"rate", "preserve_pitch", "rate_min", "rate_max"};
constexpr std::string_view kProjOffs[] = {"start_s", "start_measure"};
constexpr std::string_view kPanLaw[] = {"center_gain"};
constexpr std::string_view kTaperFlags[] = {"taper_flags"};
constexpr std::string_view kMode[] = {"mode"};
constexpr std::string_view kChannels[] = {"channels"};
constexpr std::string_view kVolPan[] = {"volume", "pan", "", "pan_l", "pan_r"};
constexpr std::string_view kMuteSolo[] = {"mute_solo"};
constexpr std::string_view kEnabled[] = {"enabled"};
constexpr std::string_view kWidth[] = {"width"};
constexpr std::string_view kTrackMuteSolo[] = {"mute", "solo", "solo_defeat"};
constexpr std::string_view kInvert[] = {"invert"};
constexpr std::string_view kIsBus[] = {"folder", "depth_change"};
// Fields 2 and 3 have no name, so a line reads show_mixer=, _2=, _3=, show_tcp=.
constexpr std::string_view kShowInMix[] = {"show_mixer", "", "", "show_tcp"};
constexpr std::string_view kMainSend[] = {"on", "parent_channel"};
constexpr std::string_view kTimebase[] = {"timebase"};
constexpr std::string_view kAuxRecv[] = {"source",   "mode",           "volume",
                                         "pan",      "mute",           "mono",
                                         "phase",    "source_channels", "dest_channels",
                                         "pan_law",  "midi"};
constexpr std::string_view kSeconds[] = {"seconds"};
constexpr std::string_view kOn[] = {"on"};
// convert_fade_lengths spells out "length=" and "length_auto=" again and expects them as words 2
// and 3, so a rename or a shift here has to be made there too.
constexpr std::string_view kFade[] = {"shape", "length", "length_auto", "", "auto", "curve"};
constexpr std::string_view kMuted[] = {"muted"};
// convert_take_volume relies on "take_volume" being field 3 of this table.
constexpr std::string_view kItemVolPan[] = {"volume", "take_pan", "take_volume", "take_pan_law"};
// Here the take volume is field 2 and is called plain "volume"; convert_take_volume holds the same
// position and name.
constexpr std::string_view kTakeVolPan[] = {"pan", "volume", "pan_law"};
constexpr std::string_view kItemPlayRate[] = {"rate", "preserve_pitch", "pitch", "pitch_mode"};
// Versions 12 to 36 use the shorter table below, where the sixth field comes out as "_6=" instead
// of "flags=".
constexpr std::string_view kTempoPoint37[] = {"time", "bpm", "shape", "meter", "", "flags"};
constexpr std::string_view kTempoPoint12[] = {"time", "bpm", "shape", "meter"};
constexpr std::string_view kPoint[] = {"time", "value", "shape"};
constexpr std::string_view kActive[] = {"active"};
constexpr std::string_view kArmed[] = {"armed"};
constexpr std::string_view kShape[] = {"shape"};
constexpr std::string_view kType[] = {"type"};
constexpr std::string_view kBypass[] = {"bypass", "offline"};
constexpr std::string_view kWet[] = {"wet"};
// In versions 20 to 34 the third field is written "_3=", since the table for those versions names
// just the height.
constexpr std::string_view kTrackHeight35[] = {"height_px", "", "height_lock"};
constexpr std::string_view kTrackHeight20[] = {"height_px"};
constexpr std::string_view kRec[] = {"record_arm", "input", "monitor", "record_mode",
                                     "monitor_items", "", "", "record_mode_flags"};
constexpr std::string_view kMasterTrackHeight[] = {"height_px", "height_lock"};
constexpr std::string_view kPlayOffs[] = {"offset", "flags"};

// One row gives the names of a line's fields for one key inside one kind of block, from the given
// version on. Where a key and block have several rows, the newer version must stand first, because
// the search stops at the first row that fits.
struct NameRule {
  std::int32_t version;
  std::string_view key;
  // This is a substring test, so "ENV" also fits "<TEMPOENVEX". The tempo rows for PT therefore
  // have to stand before the general one; in versions 6 to 11, which reach neither tempo row, a
  // tempo point falls through to time, value, shape.
  std::string_view section;  // must occur in the innermost block's first word
  NameList names;
};

// Searched in order: the first rule of the line's key and block that the version reaches.
const NameRule kNameRules[] = {
    {6, "SAMPLERATE", "<REAPER_PROJECT", kSampleRate},
    {6, "TEMPO", "<REAPER_PROJECT", kTempo},
    {6, "PLAYRATE", "<REAPER_PROJECT", kProjectPlayRate},
    {6, "PROJOFFS", "<REAPER_PROJECT", kProjOffs},
    {6, "PANLAW", "<REAPER_PROJECT", kPanLaw},
    {6, "PANLAWFLAGS", "<REAPER_PROJECT", kTaperFlags},
    {6, "PANMODE", "<REAPER_PROJECT", kMode},
    {6, "MASTER_NCH", "<REAPER_PROJECT", kChannels},
    {6, "MASTER_VOLUME", "<REAPER_PROJECT", kVolPan},
    {6, "MASTER_PANMODE", "<REAPER_PROJECT", kMode},
    {6, "MASTER_PANLAWFLAGS", "<REAPER_PROJECT", kTaperFlags},
    {6, "MASTERMUTESOLO", "<REAPER_PROJECT", kMuteSolo},
    {6, "MASTER_FX", "<REAPER_PROJECT", kEnabled},
    {6, "VOLPAN", "<TRACK", kVolPan},
    {6, "WIDTH", "<TRACK", kWidth},
    {6, "PANMODE", "<TRACK", kMode},
    {6, "PANLAWFLAGS", "<TRACK", kTaperFlags},
    {6, "MUTESOLO", "<TRACK", kTrackMuteSolo},
    {6, "IPHASE", "<TRACK", kInvert},
    {6, "ISBUS", "<TRACK", kIsBus},
    {6, "SHOWINMIX", "<TRACK", kShowInMix},
    {6, "MAINSEND", "<TRACK", kMainSend},
    {6, "NCHAN", "<TRACK", kChannels},
    {6, "FX", "<TRACK", kEnabled},
    {6, "BEAT", "<TRACK", kTimebase},
    {6, "AUXRECV", "<TRACK", kAuxRecv},
    {6, "POSITION", "<ITEM", kSeconds},
    {6, "SNAPOFFS", "<ITEM", kSeconds},
    {6, "LENGTH", "<ITEM", kSeconds},
    {6, "LOOP", "<ITEM", kOn},
    {6, "ALLTAKES", "<ITEM", kOn},
    {6, "FADEIN", "<ITEM", kFade},
    {6, "FADEOUT", "<ITEM", kFade},
    {6, "MUTE", "<ITEM", kMuted},
    {6, "VOLPAN", "<ITEM", kItemVolPan},
    {6, "TAKEVOLPAN", "<ITEM", kTakeVolPan},
    {6, "SOFFS", "<ITEM", kSeconds},
    {6, "PLAYRATE", "<ITEM", kItemPlayRate},
    {6, "CHANMODE", "<ITEM", kMode},
    {37, "PT", "<TEMPOENVEX", kTempoPoint37},
    {12, "PT", "<TEMPOENVEX", kTempoPoint12},
    {6, "PT", "ENV", kPoint},
    {6, "ACT", "ENV", kActive},
    {6, "ARM", "ENV", kArmed},
    {6, "DEFSHAPE", "ENV", kShape},
    {6, "VOLTYPE", "ENV", kType},
    {6, "BYPASS", "FX", kBypass},
    {6, "WET", "FX", kWet},
    {24, "GROUP_FLAGS", "<TRACK", kGroupNames},
    {24, "GROUP_FLAGS_HIGH", "<TRACK", kGroupNames},
    {18, "GROUP_FLAGS", "<TRACK", kGroupNames18},
    {18, "GROUP_FLAGS_HIGH", "<TRACK", kGroupNames18},
    {35, "TRACKHEIGHT", "<TRACK", kTrackHeight35},
    {20, "TRACKHEIGHT", "<TRACK", kTrackHeight20},
    {35, "REC", "<TRACK", kRec},
    {35, "MASTERTRACKHEIGHT", "<REAPER_PROJECT", kMasterTrackHeight},
    {72, "PLAYOFFS", "<TRACK", kPlayOffs},
};

// Marks one field as a gain, which the model writes in dB under the field's name plus "_db" from
// the given version on. The field number counts from 1, the key being word 0.
struct GainField {
  std::int32_t version;
  std::string_view key;
  std::string_view section;
  std::size_t field;
  bool amplitude_only;  // a gain only while the envelope's points are amplitudes
};

// A row has effect only if kNameRules also has a rule for the same key and block, because is_gain
// is asked after a rule was found. An item's VOLPAN has two rows since its fields 1 and 3 are
// gains while the pan between them is not.
const GainField kGainFields[] = {
    {26, "VOLPAN", "<TRACK", 1, false},       {26, "VOLPAN", "<ITEM", 1, false},
    {26, "VOLPAN", "<ITEM", 3, false},        {26, "TAKEVOLPAN", "<ITEM", 2, false},
    {26, "AUXRECV", "<TRACK", 3, false},      {26, "MASTER_VOLUME", "<REAPER_PROJECT", 1, false},
    {27, "PANLAW", "<REAPER_PROJECT", 1, false}, {28, "PT", "VOLENV", 2, true},
};

bool contains_text(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
// substr shortens the prefix length to what the text holds, so a text shorter than the prefix
// compares unequal and nothing is read past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Looks for a row that fits key, block, field and version together. The amplitude flag comes from
// the caller and matters just for rows marked amplitude_only, the points of a volume envelope.
bool is_gain(std::string_view key, std::string_view inner, std::int32_t version,
             std::size_t field, bool amplitude) {
  for (const GainField& g : kGainFields) {
    if (g.version <= version && g.key == key && g.field == field &&
        contains_text(inner, g.section) && (!g.amplitude_only || amplitude))
      return true;
  }
  return false;
}

// A decimal number that does not begin with "-" and whose value is above 0.
bool positive_decimal(std::string_view text) {
  // The empty test must come first, because the next one reads the first character.
  if (text.empty() || text[0] == '-' || !compat::is_decimal_number(text.data(), text.size()))
    return false;
  double v = 0;
  // The value is tested as well as the form: "0.000" is a decimal number but fails here, while
  // "0.01" passes.
  return compat::parse_float_whole(text, v) && v > 0;
}

}  // namespace

// Gives the prefix of a field's word, with its "=". With the track VOLPAN names, field 1 gives
// "volume=", the unnamed field 3 gives "_3=", and field 6, past the table's end, gives "_6=", so
// surplus words also get a name that can be checked on the way back.
std::string field_name(NameList names, std::size_t field) {
  if (field >= 1 && field <= names.size() && !names[field - 1].empty())
    return std::string(names[field - 1]) + "=";
  return compat::format("_%lu=", field);
}

// Adds the names when to_model is set and strips them otherwise, using the same rule tables for
// both, so a line must be read with the version that wrote it. The new text is built in a separate
// string and stored at the end; on an error the line is unchanged. A line without a rule or
// without fields is a success and stays as it is.
bool convert_named_fields(std::string& line, std::string_view key, const BlockPath& path,
                          std::int32_t version, bool to_model, std::string& error,
                          bool amplitude) {
  // A line outside every block has no section to match, so no rule can apply.
  if (path.empty()) return true;
  const std::string_view inner = path.back();
  const NameRule* rule = nullptr;
  const NameRule* newer = nullptr;
  for (const NameRule& r : kNameRules) {
    if (r.key != key || !contains_text(inner, r.section)) continue;
    // For GROUP_FLAGS at version 20 the row of version 24 is passed over and the row of version 18
    // is taken.
    if (r.version <= version) {
      rule = &r;
      break;
    }
    // Keeps the first row that fits but needs a later version, for the check made when no row
    // applies.
    if (!newer) newer = &r;
  }
  std::vector<Span> spans;
  word_spans(line, kEveryWord, spans);
  if (!rule) {
    // Without a rule the line would go through as it is, names included. In a version 30 file, a
    // track's REC line starting with "record_arm=" is therefore refused, while one starting with a
    // bare number passes.
    if (!to_model && newer && spans.size() > 1 &&
        starts_with(std::string_view(line).substr(spans[1].first, spans[1].second - spans[1].first),
                    field_name(newer->names, 1))) {
      error = "a " + std::string(key) + std::string(kNamedNewer);
      return false;
    }
    return true;
  }
  if (spans.size() < 2) return true;
  // Takes over the indent, the key and the gap before the first field.
  std::string out(std::string_view(line).substr(0, spans[1].first));
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // Gaps are copied from the line rather than written as one space, so the spacing survives both
    // directions.
    if (i > 1) out.append(line, spans[i - 1].second, spans[i].first - spans[i - 1].second);
    const std::string_view w =
        std::string_view(line).substr(spans[i].first, spans[i].second - spans[i].first);
    const std::string name_key = field_name(rule->names, i);
    // A view into name_key without the "=", valid as long as name_key lives, which is to the end
    // of this round.
    const std::string_view bare = std::string_view(name_key).substr(0, name_key.size() - 1);
    const std::string db_key = std::string(bare) + "_db=";
    const bool gain = is_gain(key, inner, version, i, amplitude);
    std::string converted;
    if (to_model) {
      // A gain that linear_to_db_text cannot express keeps the plain name and its original text,
      // so no value is lost.
      if (gain && linear_to_db_text(w, converted)) {
        out += db_key;
        out += converted;
      } else {
        out += name_key;
        out += w;
      }
      continue;
    }
    // Below the gain's version this branch is skipped, and a word such as "volume_db=0" then fails
    // the name test below, because "volume=" is not its beginning.
    if (gain && starts_with(w, db_key)) {
      if (!db_text_to_linear(w.substr(db_key.size()), converted)) {
        error = "a " + std::string(key) + std::string(kDbUnreadable) + std::string(w) + ")";
        return false;
      }
      out += converted;
      continue;
    }
    // Names are checked by position, so a swapped, missing or inserted word is reported instead of
    // its value landing in another field.
    if (!starts_with(w, name_key)) {
      error = "a " + std::string(key) + std::string(kNotNamed) + compat::format("%lu", i) +
              std::string(kNotNamedMid) + std::string(bare);
      return false;
    }
    const std::string_view rest = w.substr(name_key.size());
    // From the strict version on, a gain has one accepted spelling: linear text is taken only
    // where no dB form exists. Earlier versions let the linear text through unchanged.
    if (gain && version >= kStrictFrom && linear_to_db_text(rest, converted)) {
      error = "a " + std::string(key) + std::string(kWrittenLinear) + std::string(w) +
              std::string(kWrittenLinearTail);
      return false;
    }
    out += rest;
  }
  // What follows the last word, the line end included, is kept.
  out.append(line, spans.back().second, std::string::npos);
  line = std::move(out);
  return true;
}

// Works on the named form, so it runs after the names are added and before they are stripped;
// "length_set=" is unknown to convert_named_fields. A positive automatic length moves into
// "length=": "length=0.01 length_auto=0.5" becomes "length=0.5 length_set=0.01", and reading swaps
// it back.
bool convert_fade_lengths(std::string& line, bool to_model, std::string_view key,
                          std::string& error) {
  std::vector<Span> spans;
  word_spans(line, 3, spans);
  if (spans.size() < 4) return true;
  const std::string w2 = line.substr(spans[2].first, spans[2].second - spans[2].first);
  const std::string w3 = line.substr(spans[3].first, spans[3].second - spans[3].first);
  std::string new2, new3;
  if (to_model) {
    if (!starts_with(w2, "length=") || !starts_with(w3, "length_auto=")) return true;
    const std::string_view l = std::string_view(w2).substr(7);
    const std::string_view a = std::string_view(w3).substr(12);
    // With an automatic length of 0 or below the line keeps "length_auto=", so the name of word 3
    // alone tells the reader whether the two were swapped.
    if (!positive_decimal(a)) return true;
    new2 = "length=" + std::string(a);
    new3 = "length_set=" + std::string(l);
  } else {
    if (!starts_with(w2, "length=") || !starts_with(w3, "length_set=")) return true;
    const std::string_view x = std::string_view(w2).substr(7);
    const std::string_view y = std::string_view(w3).substr(11);
    // The swap to the model happens only for a positive length, so "length_set=" beside any other
    // length cannot be its result and is refused.
    if (!positive_decimal(x)) {
      error = "a " + std::string(key) + std::string(kFadeNotOverride) + w2 + ")";
      return false;
    }
    new2 = "length=" + std::string(y);
    new3 = "length_auto=" + std::string(x);
  }
  // Word 3 first, so the offsets of word 2 still hold.
  line.replace(spans[3].first, spans[3].second - spans[3].first, new3);
  line.replace(spans[2].first, spans[2].second - spans[2].first, new2);
  return true;
}

// Splits a negative take volume into a positive gain and a polarity word, and joins them on the
// way back. On a TAKEVOLPAN line "volume=-1" becomes a gain of 0 dB followed by
// "polarity=inverted". The added word shifts later fields by one, so the joining has to come
// before convert_named_fields checks names by position.
bool convert_take_volume(std::string& line, bool to_model, std::string_view key,
                         std::int32_t version, std::string& error) {
  const bool volpan = key == "VOLPAN";
  const std::string_view name = volpan ? "take_volume" : "volume";
  const std::size_t f = volpan ? 3 : 2;
  const std::string_view polarity = volpan ? "take_polarity=inverted" : "polarity=inverted";
  // Includes the minus sign, so cutting this prefix leaves the magnitude.
  const std::string negative = std::string(name) + "=-";
  const std::string db_key = std::string(name) + "_db=";
  const std::string plain_key = std::string(name) + "=";

  std::vector<Span> spans;
  // One word more than the gain is asked for, since the polarity word stands right behind it.
  word_spans(line, f + 1, spans);
  if (spans.size() <= f) return true;
  const std::string w = line.substr(spans[f].first, spans[f].second - spans[f].first);
  std::string db;
  if (to_model) {
    if (!starts_with(w, negative)) return true;
    const std::string_view r = std::string_view(w).substr(negative.size());
    std::string replacement;
    // Three outcomes: a dB form if there is one, otherwise the positive linear text from the
    // strict version on, and below that version the negative word stays as it was.
    if (linear_to_db_text(r, db))
      replacement = db_key + db + " " + std::string(polarity);
    else if (version >= kStrictFrom)
      replacement = plain_key + std::string(r) + " " + std::string(polarity);
    else
      return true;
    line.replace(spans[f].first, spans[f].second - spans[f].first, replacement);
    return true;
  }
  const bool has_polarity =
      spans.size() > f + 1 &&
      std::string_view(line).substr(spans[f + 1].first, spans[f + 1].second - spans[f + 1].first) ==
          polarity;
  if (has_polarity) {
    // Joining drops the gap between the two words, so only the single space that the splitting
    // writes is accepted.
    const bool one_space =
        spans[f + 1].first == spans[f].second + 1 && line[spans[f].second] == ' ';
    std::string linear;
    std::string replacement;
    if (one_space && starts_with(w, db_key) &&
        db_text_to_linear(std::string_view(w).substr(db_key.size()), linear)) {
      replacement = negative + linear;
    } else if (version >= kStrictFrom && one_space && starts_with(w, plain_key)) {
      const std::string_view r = std::string_view(w).substr(plain_key.size());
      // The same strictness as in convert_named_fields: a linear magnitude that has a dB form is
      // refused.
      if (linear_to_db_text(r, db)) {
        error = "a " + std::string(key) + std::string(kWrittenLinear) + w +
                std::string(kWrittenLinearTail);
        return false;
      }
      replacement = negative + std::string(r);
    } else {
      error = "a " + std::string(polarity) + std::string(kPolarityMisplaced) +
              (version < kStrictFrom ? " in dB" : "") + " (" + w + ")";
      return false;
    }
    // Covers both words and the space, so two words become one and the fields behind them return
    // to their own numbers.
    line.replace(spans[f].first, spans[f + 1].second - spans[f].first, replacement);
    return true;
  }
  // From this version on the splitting leaves no negative take volume behind, so one without its
  // polarity word is refused; in older files it passes.
  if (version >= kStrictFrom && starts_with(w, negative)) {
    error = std::string(kNegativeWithout) + w + std::string(kNegativeWithoutMid) +
            std::string(polarity) + std::string(kNegativeWithoutTail);
    return false;
  }
  return true;
}

}  // namespace korrin::mmtext
