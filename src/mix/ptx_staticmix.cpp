// Module staticmix: the steps of one track's decision, in order: a stereo track's centre, a
// mono track that carries one leg of a stereo part, dual pan on a mono track, a plain mono
// pan under the law, stereo knobs, then the fader and the pans to write.
#include "mix/ptx_staticmix.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "mix/ptx_panlaw.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

// As a factor on the fader gain this is a rise of about 3.01 dB.
constexpr double kDualHardScale = 1.414164726432662;  // measured: dual pan hard left and right
constexpr std::int32_t kDualPanMode = 6;
constexpr std::int32_t kStereoPanMode = 5;
constexpr std::int32_t kPlainPanMode = 3;

const std::string kBalanceText = ": the converter " + std::string(kSidesBuiltWhereItCan) +
                                "; where it cannot, the knobs and the fader of one stereo track "
                                "are written";

// Keeps pans, widths and knobs in the range handed to the law functions. It does not make a wild
// value acceptable: pans() tests the unclamped value and refuses it there.
double clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

// Half-even rounding of a value that may lie far outside any knob or level: values beyond the
// 32-bit range are held just outside it, where every caller refuses them.
std::int64_t round_wide(double x) {
  // std::clamp passes a NaN through, so it is answered first and counts as 0.
  if (std::isnan(x)) return 0;
  return compat::round_half_even_int(std::clamp(x, -4.0e9, 4.0e9));
}

std::string num(std::int64_t v) { return std::to_string(v); }

struct Sides {
  double left = 0;
  double right = 0;
};

// An empty result means the law function gave no gains for this law, pan and flags; callers then
// take their "not measured" path instead of using half-filled sides.
std::optional<Sides> checked_gains(double law, double pan, std::int32_t flags) {
  Sides s;
  if (!pan_law_gains_checked(law, pan, static_cast<std::uint32_t>(flags), s.left, s.right))
    return std::nullopt;
  return s;
}

// Turns rounding residue and negative values into an exact 0, so a silent side reaches
// pan_from_gains as silent.
double zero_small(double x) { return x <= 1e-9 ? 0 : x; }

// Works by accumulation: v_ starts as the track's linear volume and each compensating step
// multiplies it, while pan_ and knobs_ stay empty until a rule places them. An object serves one
// run(), since a second would multiply v_ again.
class Decision {
 public:
  Decision(const mmfader::TrackFader& f, double law, std::int32_t flags)
      : f_(f), law_(law), flags_(flags), v_(f.volume) {}

  // The steps that scale v_ come before fader(), which turns it into a level, and those that set
  // pan_ or knobs_ come before pans(), which falls back to the project's own values where they are
  // empty.
  StaticMix run() {
    const bool dual = f_.has_pan_mode && f_.pan_mode == kDualPanMode;
    const bool mode5 = f_.has_pan_mode && f_.pan_mode == kStereoPanMode;
    const bool plain = !f_.has_pan_mode || f_.pan_mode == kPlainPanMode;
    if (f_.channels == 2) {
      // Dual pan skips the centre step because stereo_knobs then takes the law through the gains
      // of each knob; applying it here too would count it twice.
      if (!dual) stereo_centre();
      stereo_knobs(dual, mode5);
    } else if (!(f_.leg != 0 && v_ > 0 && law_ > 0 && mono_leg(dual, mode5, plain))) {
      if (dual && v_ > 0) dual_mono();
      mono(dual, plain);
    }
    fader();
    pans(dual, mode5);
    // A refused track is written not at all: the notes of what its fader and pan would be
    // written as would say the opposite of the session, so only the refusal is left.
    if (!r_.refusal.empty()) {
      r_.notes.clear();
      r_.unwritten.clear();
    }
    return r_;
  }

 private:
  void note(const std::string& text) { r_.notes.push_back(f_.label + text); }
  void unwritten(const std::string& text) { r_.unwritten.push_back(f_.label + text); }

  // A stereo track at its centre: REAPER applies the law to it, a Pro Tools stereo track not.
  void stereo_centre() {
    if (!(v_ > 0)) return;
    if (law_ > 1.000001) {
      note(": PAN LAW: the project's pan law is " + db_text(law_) +
           " at the center, above 0 dB, where REAPER plays a centered stereo track at 0 dB "
           "(measured), as Pro Tools does: its fader is the project's " + db_text(v_));
      return;
    }
    if (!(law_ > 0)) return;
    // A layer track keeps its volume free of the law here, unless the switch is set to "0".
    if (f_.layer && !sysutil::env_equals("FALTRIX_PARTLAW", "0")) return;
    // A law within 0.005 dB of unity is left out altogether, a shift far smaller than the fader's
    // 0.1 dB step.
    if (std::fabs(20 * std::log10(law_)) > 0.005) {
      note(": PAN LAW: REAPER plays this centered stereo track lower than Pro Tools does (the "
           "project's pan law is " + db_text(law_) +
           " at the center; a Pro Tools stereo track has none): the fader holds the law");
      v_ *= law_;
    }
  }

  // A mono track whose every clip is one leg of a stereo part. True when the measured rule
  // placed it (the fader and pans then follow); false to go on as a track without a leg.
  bool mono_leg(bool dual, bool mode5, bool plain) {
    // run() has ruled out 0, so a negative leg is the left one and a positive leg the right one.
    const bool left = f_.leg < 0;
    std::optional<Sides> pair;
    if (mode5 && !dual) {
      std::array<double, 4> m{};
      // The matrix holds two gains for each input channel: the first pair is what the left channel
      // sends to the left and right sides, the second pair the same for the right channel.
      if (stereo_pan_matrix(law_, clamp1(f_.pan), clamp1(f_.width),
                            static_cast<std::uint32_t>(flags_), m))
        pair = left ? Sides{m[0], m[1]} : Sides{m[2], m[3]};
    } else if (plain && !dual && std::fabs(f_.pan) <= 1e-9) {
      // A centre gain above unity counts as 1 here. With a law of 0.7 the left leg gives the sides
      // 0.7 and 0.
      const double side = law_ > 1.000001 ? 1.0 : law_;
      pair = left ? Sides{side, 0} : Sides{0, side};
    } else if (dual) {
      pair = checked_gains(law_, clamp1(left ? f_.left_knob : f_.right_knob), flags_);
    }
    // Two silent sides have no direction to turn into a knob, so such a pair counts as not placed.
    if (pair && pair->left + pair->right > 1e-9) {
      const KnobLevel k = pan_from_gains(zero_small(pair->left), zero_small(pair->right));
      r_.scale = k.level;
      v_ *= k.level;
      pan_ = k.knob;
      note(std::string(": every clip on it is the ") + (left ? "left" : "right") +
           " leg of a stereo part (take pan " + (left ? "-1" : "+1") +
           "), which REAPER plays on that side alone: a Pro Tools clip has no pan, so the "
           "track's pan is written " + num(k.knob) + " and the fader moved (measured rule)");
      return true;
    }
    note(": every clip on it is one leg of a stereo part (take pan -1 or +1); what REAPER's "
         "track does with that one channel here was not measured: written as the track's, and "
         "the leg plays on both sides");
    return false;
  }

  // A mono file on a track in dual pan.
  void dual_mono() {
    // The exact comparison picks out the one knob setting with its own measured factor, which
    // needs no law; this is why it stands before the test of law_.
    if (f_.left_knob == -1.0 && f_.right_knob == 1.0) {
      note(": PAN LAW: REAPER plays a mono file in dual pan with the knobs hard left and right "
           "at full level on both sides (measured); a centered Pro Tools mono track plays it "
           "lower: the fader holds it");
      v_ *= kDualHardScale;
      r_.scale = kDualHardScale;
      return;
    }
    if (law_ > 0) {
      const std::optional<Sides> a = checked_gains(law_, clamp1(f_.left_knob), flags_);
      const std::optional<Sides> b = checked_gains(law_, clamp1(f_.right_knob), flags_);
      if (a && b && a->left + b->left + a->right + b->right > 1e-9) {
        // One mono file feeds both knobs, so what they send to the same side adds up. Gains of 0.8
        // and 0.2 from the left knob with 0.2 and 0.8 from the right one make 1.0 on each side.
        const KnobLevel k =
            pan_from_gains(zero_small(a->left + b->left), zero_small(a->right + b->right));
        note(": PAN LAW: a mono file on a track in dual pan: written with the pan at " +
             num(k.knob) + " and the fader moved (measured rule)");
        v_ *= k.level;
        r_.scale = k.level;
        pan_ = k.knob;
        return;
      }
    }
    note(": a mono file on a track in dual pan with knobs whose sound was not measured: "
         "written centered and NOT compensated");
  }

  void mono(bool dual, bool plain) {
    if (!(law_ > 0)) return;
    // A sounding dual pan track was already dealt with by dual_mono(), so it passes this test and
    // leaves at the next one. Other modes that are not plain, and silent dual pan tracks, end here
    // with at most a note.
    if (!plain && (v_ > 0 ? !dual : true)) {
      // A law of about 0.7071 is -3.01 dB at the centre and needs no note; a law of 0.5, at -6.02
      // dB, gets one.
      if (std::fabs(20 * std::log10(law_) + 3.01) > 0.02)
        note(": the project's pan law (" + db_text(law_) +
             " at the center) is none Pro Tools has, and this track's pan mode is " +
             num(f_.pan_mode) +
             ", in which what REAPER does under a pan law was not measured: its level is NOT "
             "compensated");
      return;
    }
    if (!plain || !(v_ > 0)) return;
    const double p = f_.pan;
    const std::optional<Sides> g = checked_gains(law_, clamp1(p), flags_);
    if (!g) {
      // No gains are known here, so v_ and pan_ stay as they are. The note is spared only for a
      // centred track under a law within 0.03 dB of -3.01 dB.
      if (std::fabs(p) > 1e-9 || std::fabs(20 * std::log10(law_) + 3.0103) > 0.03)
        note(": the project's pan law (" + db_text(law_) + " at the center) with PANLAWFLAGS " +
             num(flags_) +
             ": what REAPER plays under that pair is not yet a rule: the pan and fader are "
             "written as they stand and the level is NOT REAPER's");
      return;
    }
    const std::int64_t pp = round_wide(100 * p);
    KnobLevel k = pan_from_gains(g->left, g->right);
    std::int64_t n = k.knob;
    double gain = k.level;
    double sl = 0;
    double sr = 0;
    // Three things must hold to keep the project's pan: the knob found is at most one step from
    // the project's percent, the low two flag bits are not 2, and the gains computed with flags 0
    // are exactly equal to the checked ones. Otherwise the knob and level from pan_from_gains
    // stand.
    if (std::llabs(n - pp) <= 1 && (flags_ & 3) != 2 && pan_law_gains(law_, p, 0, sl, sr) &&
        sl == g->left && sr == g->right) {
      // The project's law is the sine law here: the pan stays the project's and the fader
      // carries the power of both sides.
      n = std::clamp<std::int64_t>(pp, -100, 100);
      // The root of the summed squares, relative to the reference: sides of 0.6 and 0.8 give 1.0
      // before the division.
      gain = compat::hypot(g->left, g->right) / kFaderReferenceGain;
    }
    if (n == pp) {
      const double db = 20 * std::log10(gain);
      if (std::fabs(db) > 0.005)
        note(": PAN LAW: REAPER plays this mono track at its pan " +
             compat::format_fixed(std::fabs(db), 2) + " dB " + (gain >= 1 ? "louder" : "quieter") +
             " than Pro Tools does: the fader holds it");
      pan_ = pp;
    } else {
      note(": PAN LAW: REAPER plays this mono track, panned " + num(pp) +
           "%, as Pro Tools plays it with its pan at " + num(n) + ": the PAN is written " +
           num(n));
      pan_ = n;
    }
    v_ *= gain;
    r_.scale = gain;
  }

  // The two knobs a stereo track's sides need, and whether one fader can serve them.
  void stereo_sides(const KnobLevel& a, const KnobLevel& b) {
    const double g = std::sqrt(a.level * b.level);
    r_.scale = g;
    r_.side_gains = {a.level / g, b.level / g};
    r_.leg_knobs = {a.knob, b.knob};
    knobs_ = std::array<std::int32_t, 2>{a.knob, b.knob};
    v_ *= g;
    const double d = std::fabs(20 * std::log10(a.level / b.level)) * 0.5;
    r_.needs_balance = d > 0.05;
  }

  void stereo_knobs(bool dual, bool mode5) {
    if (!(v_ > 0)) return;
    // Knobs hard left and right are left out: pans() takes them from the project and finds nothing
    // to write.
    if (dual && law_ > 0 && !(f_.left_knob == -1.0 && f_.right_knob == 1.0)) {
      const std::optional<Sides> a = checked_gains(law_, clamp1(f_.left_knob), flags_);
      const std::optional<Sides> b = checked_gains(law_, clamp1(f_.right_knob), flags_);
      if (!a || !b) {
        note(": dual pan knobs under the project's pan law: what REAPER plays there is not a "
             "rule yet; the knobs are written as they stand and the level is NOT REAPER's");
        // knobs_ is still empty at this return, which is what makes pans() fall back to the
        // project's own knobs.
        return;
      }
      stereo_sides(pan_from_gains(a->left, a->right), pan_from_gains(b->left, b->right));
      if (r_.needs_balance)
        unwritten(std::string(": dual pan knobs whose two sides one fader cannot serve") +
                  kBalanceText);
      return;
    }
    if (!mode5 || !(std::fabs(f_.pan) > 1e-9 || std::fabs(f_.width - 1) > 1e-9)) return;
    std::array<double, 4> m{};
    if (law_ > 0 && stereo_pan_matrix(law_, clamp1(f_.pan), clamp1(f_.width),
                                      static_cast<std::uint32_t>(flags_), m)) {
      // stereo_centre() has already put a law up to unity into v_, and the matrix contains it as
      // well. Dividing it out here keeps the law from counting twice; above unity v_ was not
      // scaled, so the divisor is 1.
      const double x = law_ <= 1.000001 ? law_ : 1.0;
      stereo_sides(pan_from_gains(m[0] / x, m[1] / x), pan_from_gains(m[2] / x, m[3] / x));
      if (r_.needs_balance)
        unwritten(std::string(": stereo pan whose two sides one fader cannot serve") +
                  kBalanceText);
      else
        note(": stereo pan (PANMODE 5): written as the Pro Tools stereo track's knobs " +
             num((*knobs_)[0]) + " and " + num((*knobs_)[1]));
      return;
    }
    // knobs_ stays empty and pans() skips mode 5, so no knob is requested.
    note(": stereo pan (PANMODE 5) " + signed_text(100 * f_.pan, 0) + "%" + " with a width of " +
         compat::format_fixed(100 * f_.width, 0) +
         "%: not measured under the project's pan law; written with the knobs hard left and "
         "right");
  }

  void fader() {
    r_.gain = v_;
    if (v_ <= 0) {
      r_.level = kLevelMinusInf;
      r_.has_fader = true;
      return;
    }
    // 200 times the logarithm is the level in tenths of a dB: a gain of 0.5 gives -60.2, rounded
    // to -60, which is -6.0 dB.
    const double raw = 200 * std::log10(v_);
    if (std::isnan(raw)) return;  // no level to stand for: the fader stays as it is
    const std::int64_t lv = round_wide(raw);
    if (lv > kLevelTop) {
      // lv can reach 4.0e9 for an enormous or infinite gain, so the excess is capped before it is
      // narrowed to 32 bits. A gain of 8 is 181 tenths; with the top at 120, 61 are left over.
      r_.trim_tenths = static_cast<std::int32_t>(std::min<std::int64_t>(lv - kLevelTop, 2000000000));
      unwritten(": fader " + db_text(v_) +
                ": above the top of a Pro Tools fader: the fader is written at +12.0 dB and "
                "the rest belongs in Avid Trim(s) last in the chain, which the plug-ins element "
                "writes where it can (see its line on the track)");
      r_.level = kLevelTop;
      r_.has_fader = true;
    } else if (lv < kLevelLowest) {
      note(": fader " + db_text(v_) + ": below -120 dB, written as -inf (the fader at the bottom)");
      r_.level = kLevelMinusInf;
      r_.has_fader = true;
    } else {
      if (std::fabs(raw - static_cast<double>(lv)) > 0.005)
        note(": fader " + signed_text(20 * std::log10(v_), 3) + " dB written as " +
             signed_text(static_cast<double>(lv) / 10, 1) +
             " dB (a Pro Tools fader is stored in tenths of a dB)");
      r_.level = static_cast<std::int32_t>(lv);
      // A level that rounds to 0.0 dB asks for no write, while the top and minus infinity do.
      r_.has_fader = lv != 0;
    }
  }

  void pans(bool dual, bool mode5) {
    if (f_.channels != 2) {
      // The project's raw pan is judged, not pan_: a pan of 1.5 becomes 150 and is refused, even
      // though earlier steps worked with it clamped to 1.
      const std::int64_t pp = round_wide(100 * f_.pan);
      if (pp < -100 || pp > 100) {
        r_.refusal = f_.label + ": a pan of " + compat::format_g(f_.pan);
        return;
      }
      // A pan placed by a rule wins over the project's rounded one, and a result of 0 asks for no
      // write.
      r_.pan = static_cast<std::int32_t>(pan_ ? *pan_ : pp);
      r_.has_pan = r_.pan != 0;
      return;
    }
    if (dual) {
      const std::int64_t a = round_wide(100 * f_.left_knob);
      const std::int64_t b = round_wide(100 * f_.right_knob);
      if (a < -100 || a > 100 || b < -100 || b > 100) {
        r_.refusal = f_.label + ": dual pan knobs out of range";
        return;
      }
      // Knobs already placed by stereo_sides() are kept; only empty ones are filled from the
      // project. The range test above runs in both cases.
      if (!knobs_) knobs_ = std::array<std::int32_t, 2>{static_cast<std::int32_t>(a),
                                                        static_cast<std::int32_t>(b)};
    } else if (!knobs_ && std::fabs(f_.pan) > 1e-9 && !mode5) {
      unwritten(": pan " + signed_text(100 * f_.pan, 0) + "%" +
                " on a stereo track (a balance: a Pro Tools stereo track has two pan knobs and "
                "no balance): the converter " + std::string(kSidesBuiltWhereItCan) +
                "; where it cannot, written with the knobs hard left and right");
    }
    // Hard left and right match the leg_knobs defaults and request nothing. When either knob
    // differs, both are requested, so the pair stays together.
    if (knobs_ && !((*knobs_)[0] == -100 && (*knobs_)[1] == 100)) {
      r_.left_knob = (*knobs_)[0];
      r_.right_knob = (*knobs_)[1];
      r_.has_left_knob = true;
      r_.has_right_knob = true;
    }
  }

  // Held by reference: the track must outlive the object, which holds within static_pan_fader.
  const mmfader::TrackFader& f_;
  const double law_;
  const std::int32_t flags_;
  double v_;
  std::optional<std::int64_t> pan_;
  std::optional<std::array<std::int32_t, 2>> knobs_;
  StaticMix r_;
};

}  // namespace

// Each call builds its own Decision, so nothing carries over from one track to the next.
StaticMix static_pan_fader(const mmfader::TrackFader& track, double law_gain, std::int32_t flags) {
  return Decision(track, law_gain, flags).run();
}

}  // namespace korrin
