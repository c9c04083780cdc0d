// Module version: the release of quorvel that both converters are, the one version every
// output names (faltrix's and morvent's --version lines, their reports and morvent's usage
// summary), and the build number of each program.
#pragma once

namespace korrin {

inline constexpr char kQuorvelVersion[] = "1.2.1";
inline constexpr int kFaltrixBuild = 402;
inline constexpr char kMorventBuild[] = "346";

}  // namespace korrin
