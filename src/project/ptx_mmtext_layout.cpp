// Module mmtext: the layout pass of rpp2mm and the layout writer's parts (the placement rules
// of the layout table, the writer of a block's children into the model's places, the writer of
// one child). The reader of the model (mmtext::read_layout) undoes the layout with the same
// tables, so the tables live here once.
//
// A block's children are written through an explicit list of pending work rather than by
// recursion: a project may nest blocks as deeply as it has lines, and the program's stack must
// not be what limits that.
#include "project/ptx_mmtext_layout.h"

#include <algorithm>
#include <memory>
#include <span>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_internal.h"

namespace korrin::mmtext {

namespace detail {

namespace {
// The BYPASS rows have no kind, so whatever stands before the first BYPASS stays directly in the
// chain, whereas an <ITEM gathers its take lines from before the first TAKE into a <TAKE of their
// own. split_rule returns the first row that fits, so a second row for the same block would have
// to stand before the older one to win.
constexpr SplitRule kSplitRules[] = {
    {13, "<ITEM", "TAKE", "<TAKE", "take", "NO_TAKE_LINE", true},
    {16, "<FXCHAIN", "BYPASS", "<PLUGIN", "", "", false},
    {16, "<MASTERFXLIST", "BYPASS", "<PLUGIN", "", "", false},
    {16, "<TAKEFX", "BYPASS", "<PLUGIN", "", "", false},
};
// The following lines need not be adjacent to the opening one: each joins the latest group opened
// before it among the block's direct children, whatever stands between them. An empty place in the
// list matches nothing, which the writer ensures with a separate test for an empty word.
constexpr LineGroupRule kLineGroupRules[] = {
    {14, "<TRACK", "AUXRECV", {"<AUXVOLENV", "<AUXPANENV", "<AUXMUTEENV"}, "<SEND", "send"},
    {23, "<TAKE", "PLAYRATE", {"SM", "", ""}, "<STRETCH", "stretch"},
};
}  // namespace

const SplitRule* split_rule(std::string_view block, std::int32_t version) {
  for (const SplitRule& r : kSplitRules)
    if (r.block == block && version >= r.version) return &r;
  return nullptr;
}

const LineGroupRule* line_group_rule(std::string_view block, std::int32_t version) {
  for (const LineGroupRule& r : kLineGroupRules)
    if (r.block == block && version >= r.version) return &r;
  return nullptr;
}

}  // namespace detail

namespace {

using detail::LineGroupRule;
using detail::SplitRule;

// Error texts.
constexpr std::string_view kRootNeverClosed = "the project's root block is never closed";

constexpr std::string_view kReaperRoot = "<REAPER_PROJECT";
constexpr std::string_view kModelRoot = "<QUORVEL_MM";
constexpr std::int32_t kRegionsFrom = 17;       // <REGION elements
constexpr std::int32_t kCompactRegionFrom = 21;  // the REGION line
constexpr std::int32_t kLanesFrom = 22;
constexpr std::int32_t kLaneNamesFrom = 30;
constexpr std::int32_t kFoldersFrom = 15;
constexpr std::int32_t kProToolsFlavorsFrom = 32;  // in elements (in the core: above 32)
constexpr std::int32_t kProToolsSectionFrom = 43;
constexpr std::int32_t kPluginProToolsFrom = 56;  // a plug-in's <PROTOOLS inside its <PLUGIN
// Compared with ">", unlike most of the versions above, so the first version with this placement
// is 71.
constexpr std::int32_t kSendProToolsAbove = 70;   // a send's <PROTOOLS inside its <SEND

// ---------------------------------------------------------------------------------------------
// The layout table: from which version which children of which block have which kind. A block
// name not beginning with "<" is matched as a part of the block's name.

constexpr std::string_view kRootCore[] = {
    "SAMPLERATE",     "TEMPO",         "PROJOFFS",       "PANLAW",         "PANMODE",
    "MARKER",         "<TEMPOENVEX",   "MASTER_NCH",     "MASTER_VOLUME",  "MASTER_PANMODE",
    "MASTERMUTESOLO", "MASTER_FX",     "MASTERPEAKCOL",  "MASTERAUTOMODE", "MASTERHWOUT",
    "<MASTERFXLIST",  "<MASTERVOLENV2", "<MASTERPANENV2", "<TRACK"};
// Children of this kind leave the core altogether: layout copies them whole, without applying any
// placement rules inside them, into <SECTION REAPER.
constexpr std::string_view kRootSection[] = {"<POOLEDENV", "<EXTENSIONS", "<PROJBAY"};
constexpr std::string_view kRootGroups[] = {"<GROUPS"};
constexpr std::string_view kTrackCore[] = {
    "NAME",        "PEAKCOL",     "BEAT",         "AUTOMODE",          "VOLPAN",
    "MUTESOLO",    "IPHASE",      "ISBUS",        "SHOWINMIX",         "TRACKID",
    "MAINSEND",    "FX",          "PANMODE",      "AUXRECV",           "HWOUT",
    "GROUP_FLAGS", "GROUP_FLAGS_HIGH", "FREEMODE", "FIXEDLANES",       "LANESOLO",
    "ITEMLANES",   "LANENAME",    "<VOLENV2",     "<VOLENV3",          "<PANENV2",
    "<DUALPANENV_LEFT", "<DUALPANENV_RIGHT", "<MUTEENV", "<AUXVOLENV", "<AUXPANENV",
    "<AUXMUTEENV", "<FXCHAIN",    "<ITEM",        "<NOTES",            "<FREEZE"};
constexpr std::string_view kItemCore[] = {
    "POSITION", "SNAPOFFS",   "LENGTH",  "FADEIN",  "FADEOUT", "MUTE",    "LOCK",
    "IGUID",    "NAME",       "VOLPAN",  "SOFFS",   "PLAYRATE", "GUID",   "TAKE",
    "TAKEVOLPAN", "SM",       "TAKECOLOR", "COLOR", "BEAT",    "YPOS",    "FREEZE",
    "<SOURCE",  "<TAKEFX",    "<VOLENV", "<PANENV", "<MUTEENV", "<PITCHENV"};
constexpr std::string_view kSourceCore[] = {"FILE", "HASDATA", "E",    "e",        "Em",
                                            "em",   "X",       "x",    "Xm",       "xm",
                                            "<X",   "<x",      "<Xm",  "<xm",      "GUID",
                                            "LENGTH", "STARTPOS", "OVERLAP", "MODE", "<SOURCE"};
constexpr std::string_view kEnvelopeCore[] = {"EGUID", "ACT", "DEFSHAPE", "PT"};
constexpr std::string_view kChainCore[] = {"BYPASS", "FXID", "WET",        "<VST",
                                           "<AU",    "<JS",  "<CLAP",      "<DX",
                                           "<LV2",   "<CONTAINER", "<VIDEO_EFFECT", "<PARMENV"};
// From version 10 these words override their "core" entries in the root's first row, and all such
// children are gathered into one <MASTER block.
constexpr std::string_view kRootMaster[] = {
    "MASTER_NCH",    "MASTER_VOLUME",   "MASTER_PANMODE",  "MASTER_PANLAWFLAGS", "MASTER_FX",
    "MASTER_SEL",    "MASTERMUTESOLO",  "MASTERPEAKCOL",   "MASTERAUTOMODE",     "MASTERHWOUT",
    "MASTERTRACKHEIGHT", "MASTERTRACKVIEW", "<MASTERFXLIST", "<MASTERVOLENV",    "<MASTERVOLENV2",
    "<MASTERPANENV", "<MASTERPANENV2",  "<MASTERWIDTHENV", "<MASTERWIDTHENV2"};
// Shorter than the root's list on purpose of placement: a word that is listed there but not here,
// such as MASTER_SEL, still moves into <MASTER but lands in that block's REAPER flavor.
constexpr std::string_view kMasterCore[] = {
    "MASTER_NCH",     "MASTER_VOLUME", "MASTER_PANMODE", "MASTERMUTESOLO", "MASTER_FX",
    "MASTERPEAKCOL",  "MASTERAUTOMODE", "MASTERHWOUT",   "<MASTERFXLIST",  "<MASTERVOLENV2",
    "<MASTERPANENV2"};
constexpr std::string_view kRootMasterUnset[] = {"MASTERPEAKCOL_UNSET"};
constexpr std::string_view kTrackFrozen[] = {"FROZEN"};
constexpr std::string_view kTrackPlayOffs[] = {"PLAYOFFS"};
// These words belong to the item itself up to version 12 and to its unmarked take from 13 on.
// CHANMODE is listed here but not among the take's core words, so it moves into the <TAKE and is
// kept in that block's REAPER flavor.
constexpr std::string_view kItemTake[] = {"NAME",    "TAKEVOLPAN", "SOFFS",   "PLAYRATE", "CHANMODE",
                                          "GUID",    "<SOURCE",    "<TAKEFX", "SM",       "TAKECOLOR",
                                          "<VOLENV", "<PANENV",    "<MUTEENV", "<PITCHENV"};
constexpr std::string_view kTakeCore[] = {"NAME",    "VOLPAN",     "TAKEVOLPAN", "SOFFS",   "PLAYRATE",
                                          "GUID",    "<SOURCE",    "<TAKEFX",    "SM",      "TAKECOLOR",
                                          "<VOLENV", "<PANENV",    "<MUTEENV",   "<PITCHENV"};
constexpr std::string_view kRegionCore[] = {"MARKER"};
constexpr std::string_view kSendCore[] = {"AUXRECV", "<AUXVOLENV", "<AUXPANENV", "<AUXMUTEENV"};
constexpr std::string_view kTrackLater[] = {"REC", "TRACKHEIGHT"};
constexpr std::string_view kItemLoop[] = {"LOOP"};
constexpr std::string_view kMasterHeight[] = {"MASTERTRACKHEIGHT"};
constexpr std::string_view kPresetName[] = {"PRESETNAME"};
constexpr std::string_view kStretchCore[] = {"PLAYRATE", "SM"};

struct LayoutRow {
  std::int32_t version;
  std::string_view block;
  std::string_view kind;
  std::span<const std::string_view> words;
};

// Rows need not be in version order, since placement_map lets the row with the highest reached
// version decide a word and, between equal versions, the later row. In a block with at least one
// row in force, a word that no row lists is of kind "reaper"; a block with no row keeps all its
// children as core.
const LayoutRow kLayoutTable[] = {
    {8, "<REAPER_PROJECT", "core", kRootCore},
    {8, "<REAPER_PROJECT", "section", kRootSection},
    {25, "<REAPER_PROJECT", "core", kRootGroups},
    {9, "<TRACK", "core", kTrackCore},
    {9, "<ITEM", "core", kItemCore},
    {9, "<SOURCE", "core", kSourceCore},
    {9, "ENV", "core", kEnvelopeCore},
    {9, "<FXCHAIN", "core", kChainCore},
    {9, "<MASTERFXLIST", "core", kChainCore},
    {9, "<TAKEFX", "core", kChainCore},
    {10, "<REAPER_PROJECT", "master", kRootMaster},
    {10, "<MASTER", "core", kMasterCore},
    {69, "<REAPER_PROJECT", "master", kRootMasterUnset},
    {70, "<TRACK", "core", kTrackFrozen},
    {72, "<TRACK", "core", kTrackPlayOffs},
    {13, "<ITEM", "take", kItemTake},
    {13, "<TAKE", "core", kTakeCore},
    {17, "<REGION", "core", kRegionCore},
    {16, "<PLUGIN", "core", kChainCore},
    {14, "<SEND", "core", kSendCore},
    {20, "<TRACK", "core", kTrackLater},
    {20, "<ITEM", "core", kItemLoop},
    {20, "<MASTER", "core", kMasterHeight},
    {20, "<PLUGIN", "core", kPresetName},
    {20, "<FXCHAIN", "core", kPresetName},
    {20, "<MASTERFXLIST", "core", kPresetName},
    {20, "<TAKEFX", "core", kPresetName},
    {23, "<STRETCH", "core", kStretchCore},
};

bool is_block(const Child& c) { return detail::opens(c.word); }
bool is_plain(const Child& c, std::string_view word) { return !is_block(c) && c.word == word; }

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The closing line of every opening line of the list, found once per list.
const std::vector<std::int64_t>& ends_of(const LineList& lines, LayoutContext& context) {
  // The cache recognises a list by its address and length alone, so a list must not be edited in
  // place while the context is in use. Asking about another list replaces the stored ends, and
  // with them what an earlier returned reference shows.
  if (context.ends_of != &lines || context.ends.size() != lines.size()) {
    context.ends = detail::block_ends(lines);
    context.ends_of = &lines;
  }
  return context.ends;
}

std::vector<Child> children_of(const LineList& lines, LayoutContext& context, const Child& block) {
  std::vector<Child> out;
  detail::children_of(lines, ends_of(lines, context), block.first, block.last, out);
  return out;
}

// The placement rules of a block name other than the root's, looked up once per name.
const std::pair<bool, PlacementMap>& rules_of(std::string_view name, std::int32_t version,
                                              LayoutContext& context) {
  // The key is the name without the version, so one context serves one version only. Children
  // tasks keep pointers to the map inside an entry, so an entry must stay where it is until the
  // writer has finished.
  auto found = context.rules.find(name);
  if (found == context.rules.end()) {
    std::pair<bool, PlacementMap> rules;
    rules.first = placement_map(name, false, version, rules.second);
    found = context.rules.emplace(std::string(name), std::move(rules)).first;
  }
  return found->second;
}

// ---------------------------------------------------------------------------------------------
// The writer's pending work. Every piece of output is appended in order: a line made here, a
// line of the list shifted deeper, a block written by its own rules, or the children of a
// block. A task that is run may only add lines and further tasks that come before every task
// still waiting.

// A line of the list with two spaces per level put in front.
std::string shifted_line(const std::string& line, std::size_t levels) {
  std::string out;
  out.reserve(2 * levels + line.size());
  out.append(2 * levels, ' ');
  out += line;
  return out;
}

// The children of one block on their way to the output. The name and marker are views into the
// first-word list, the rule tables or the caller's texts, and `map` points into the context or at
// the caller's map; all of these must outlive Writer::run.
struct Contents {
  std::vector<Child> children;
  const PlacementMap* map = nullptr;
  bool placed = false;
  std::string_view name;    // the block's name
  std::string_view marker;  // the unmarked line, when any
};

// In all kinds `a` is the number of levels by which lines of the list are shifted, and `b` the
// nesting level in the output of the block concerned, so lines made for its children start at 2 *
// b + 2 spaces. For <MASTER both are 2: a root child indented by 2 moves to 6, and a made child
// line also begins at 6.
struct Task {
  enum class Kind { Text, Source, Block, Children } kind = Kind::Text;
  std::string text;          // Text
  std::size_t line = 0;      // Source: the line; Block: the block's opening line
  std::size_t last = 0;      // Block: its closing line
  std::size_t a = 0;
  std::size_t b = 0;
  std::unique_ptr<Contents> contents;  // Children
};

// The task of writing the block from its opening line to its closing line.
Task block_task(const Child& entry, std::size_t a, std::size_t b) {
  Task t;
  t.kind = Task::Kind::Block;
  t.line = entry.first;
  t.last = entry.last;
  t.a = a;
  t.b = b;
  return t;
}

// Turns one task into output lines with a stack whose top is the next piece of text to write. A
// block task breaks up into its opening line, a children task and its closing line; a children
// task breaks up into lines and further blocks.
class Writer {
 public:
  Writer(const LineList& lines, const LineList& first_words, std::int32_t version,
         LayoutContext& context, LineList& out)
      : lines_(lines), words_(first_words), version_(version), context_(context), out_(out) {}

  void run(Task first) {
    stack_.push_back(std::move(first));
    while (!stack_.empty()) {
      // The task is moved off the stack before it runs, because running it pushes new tasks, which
      // may reallocate the stack and would invalidate a reference into it.
      Task task = std::move(stack_.back());
      stack_.pop_back();
      switch (task.kind) {
        case Task::Kind::Text:
          out_.push_back(std::move(task.text));
          break;
        case Task::Kind::Source:
          out_.push_back(shifted_line(lines_[task.line], task.a));
          break;
        case Task::Kind::Block:
          block(task);
          break;
        case Task::Kind::Children:
          contents(task);
          break;
      }
    }
  }

  Task children_task(std::vector<Child> children, std::string_view name, std::size_t a,
                     std::size_t b, std::string_view marker) {
    const auto& rules = rules_of(name, version_, context_);
    Task t;
    t.kind = Task::Kind::Children;
    t.contents = std::make_unique<Contents>();
    t.contents->children = std::move(children);
    t.contents->placed = rules.first;
    t.contents->map = &rules.second;
    t.contents->name = name;
    t.contents->marker = marker;
    t.a = a;
    t.b = b;
    return t;
  }

 private:
  // What a task produces, in order: lines go straight to the output until the first task that
  // must wait; from then on everything waits behind it.
  struct Sequence {
    // Lines can go straight out while nothing waits, since everything already on the stack comes
    // later in the text. After the first waiting task even plain lines must queue, or they would
    // overtake it.
    Writer& writer;
    std::vector<Task> waiting;
    void text(std::string line) {
      if (waiting.empty()) {
        writer.out_.push_back(std::move(line));
        return;
      }
      Task t;
      t.text = std::move(line);
      waiting.push_back(std::move(t));
    }
    void source(std::size_t line, std::size_t levels) {
      if (waiting.empty()) {
        writer.out_.push_back(shifted_line(writer.lines_[line], levels));
        return;
      }
      Task t;
      t.kind = Task::Kind::Source;
      t.line = line;
      t.a = levels;
      waiting.push_back(std::move(t));
    }
    void range(const Child& node, std::size_t levels) {
      for (std::size_t i = node.first; i <= node.last; ++i) source(i, levels);
    }
    // A child written by its own rules: a line is only shifted.
    void block(const Child& entry, std::size_t a, std::size_t b) {
      if (!is_block(entry)) {
        source(entry.first, a);
        return;
      }
      waiting.push_back(block_task(entry, a, b));
    }
    void task(Task t) { waiting.push_back(std::move(t)); }
    // Pushed in reverse so that the first waiting task ends up on top. This happens as block() or
    // contents() returns, so such a method may have only one Sequence, which has to receive its
    // pieces in output order.
    ~Sequence() {
      for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
        writer.stack_.push_back(std::move(*it));
    }
  };

  // The opening line is written at once, while the closing line waits behind the children task and
  // so comes out after everything nested in the block.
  void block(const Task& task) {
    const Child entry{task.line, task.last, words_[task.line]};
    Sequence seq{*this, {}};
    seq.source(entry.first, task.a);
    seq.task(children_task(children_of(lines_, context_, entry), words_[entry.first], task.a,
                           task.b, std::string_view()));
    seq.source(entry.last, task.a);
  }

  void contents(const Task& task);

  const LineList& lines_;
  const LineList& words_;
  std::int32_t version_;
  LayoutContext& context_;
  LineList& out_;
  std::vector<Task> stack_;
};

// Divides the children into direct ones, split groups and Pro Tools blocks, gives each direct
// child a kind, then writes the flavors, the direct children and the split groups in that order.
// An <ITEM with POSITION, NAME, <SOURCE, TAKE, NAME at version 13 has three direct children with
// ORDER core=1 take=2; it yields POSITION, a <TAKE for the unmarked take and a second <TAKE from
// the TAKE line.
void Writer::contents(const Task& task) {
  const Contents& work = *task.contents;
  const std::size_t a = task.a;
  const std::size_t b = task.b;
  const std::string& eol = context_.eol;
  const std::int32_t v = version_;
  const std::string_view name = work.name;
  const SplitRule* split = name.empty() ? nullptr : detail::split_rule(name, v);
  const bool mode = context_.protools_blocks && v >= kProToolsFlavorsFrom;

  // Sort the children: Pro Tools blocks, split groups, direct children.
  struct SplitGroup {
    Child marker;
    std::vector<Child> members;
  };
  std::vector<Child> direct;
  std::vector<Child> protools;
  std::vector<SplitGroup> splits;
  std::vector<std::pair<Child, std::size_t>> following;  // a <PROTOOLS after a direct child
  for (const Child& child : work.children) {
    if (mode && is_block(child) && child.word == "<PROTOOLS") {
      // A <PROTOOLS block behind a BYPASS joins that plug-in's members and is met again when the
      // <PLUGIN contents are written; no split rule applies there, so it ends in the plug-in's own
      // Pro Tools flavor. In a track the choice is put off, because the kind of the child before
      // it is not known yet.
      if (v >= kPluginProToolsFrom && split && split->sub_block == "<PLUGIN" && !splits.empty())
        splits.back().members.push_back(child);
      else if (v > kSendProToolsAbove && name == "<TRACK" && !direct.empty() && splits.empty())
        following.emplace_back(child, direct.size() - 1);
      else
        protools.push_back(child);
    } else if (split && is_plain(child, split->marker)) {
      splits.push_back({child, {}});
    } else if (!splits.empty()) {
      // Once a marker has been seen, every later child belongs to the latest marker whatever its
      // word, so `direct` holds just what came before the first one.
      splits.back().members.push_back(child);
    } else {
      direct.push_back(child);
    }
  }

  // Kinds of the direct children.
  std::vector<std::string_view> kinds(direct.size(), "core");
  if (work.placed) {
    for (std::size_t k = 0; k < direct.size(); ++k) {
      const auto found = work.map->find(direct[k].word);
      kinds[k] = found == work.map->end() ? std::string_view("reaper")
                                          : std::string_view(found->second);
    }
  }

  // Line groups.
  const LineGroupRule* group_rule = detail::line_group_rule(name, v);
  std::vector<std::vector<Child>> groups;
  // Index of the group that a child opens, else -1. A child that merely follows in a group gets
  // the group's kind but keeps -1, which is how the final loop knows to skip it.
  std::vector<std::int64_t> opened(direct.size(), -1);
  // An AUXRECV always opens a group, even with no envelope after it, and an envelope line before
  // the first AUXRECV keeps the kind it had. The test for an empty word stops a child without a
  // first word from matching the unused places of the rule.
  if (group_rule) {
    for (std::size_t k = 0; k < direct.size(); ++k) {
      const std::string& w = direct[k].word;
      if (w == group_rule->opening) {
        opened[k] = static_cast<std::int64_t>(groups.size());
        groups.push_back({direct[k]});
        kinds[k] = group_rule->kind;
      } else if (!groups.empty() &&
                 std::find(std::begin(group_rule->following), std::end(group_rule->following),
                           std::string_view(w)) != std::end(group_rule->following) &&
                 !w.empty()) {
        groups.back().push_back(direct[k]);
        kinds[k] = group_rule->kind;
      }
    }
  }
  for (const auto& [node, after] : following) {
    bool joined = false;
    if (group_rule && group_rule->sub_block == "<SEND" && kinds[after] == "send") {
      // Walks back from the child before the <PROTOOLS to the nearest opening line, visiting index
      // `after` first and 0 last. For AUXRECV, <AUXVOLENV, <PROTOOLS it starts at 1, finds the
      // group opened at 0 and adds the block there, so it becomes the <SEND's Pro Tools flavor.
      // After a child that is not part of a send the block stays with the track.
      for (std::size_t j = after + 1; j-- > 0;) {
        if (opened[j] >= 0) {
          groups[static_cast<std::size_t>(opened[j])].push_back(node);
          joined = true;
          break;
        }
      }
    }
    if (!joined) protools.push_back(node);
  }

  // The unmarked take.
  std::vector<Child> takes;
  if (split && !split->kind.empty())
    for (std::size_t k = 0; k < direct.size(); ++k)
      if (kinds[k] == split->kind) takes.push_back(direct[k]);

  // Lanes.
  std::vector<std::int32_t> lanes;
  std::uint32_t lane_count = 0;
  std::vector<std::string> lane_names;
  bool named = false;
  std::int64_t first_lane = -1;
  // item_lanes fills one entry per direct child. Only children with a lane get the kind "lane", so
  // `lanes` is never indexed for a block that did not come through here.
  if (v >= kLanesFrom && name == "<TRACK") {
    lane_count = item_lanes(lines_, words_, direct, lanes);
    for (std::size_t k = 0; k < direct.size(); ++k) {
      if (lanes[k] < 0) continue;
      kinds[k] = "lane";
      if (first_lane < 0) first_lane = static_cast<std::int64_t>(k);
    }
    // The LANENAME line is replaced by one NAME per lane only when nothing of it would be lost;
    // otherwise it keeps the kind from the table and is written as it stands.
    if (v >= kLaneNamesFrom && first_lane >= 0) {
      std::int64_t lanename = -1;
      std::size_t lanename_lines = 0;
      const std::string* freemode = nullptr;
      for (std::size_t k = 0; k < direct.size(); ++k) {
        if (is_plain(direct[k], "LANENAME")) {
          ++lanename_lines;
          lanename = static_cast<std::int64_t>(k);
        }
        if (!freemode && is_plain(direct[k], "FREEMODE")) freemode = &lines_[direct[k].first];
      }
      // The mode has to be tested here as well, because item_lanes also reports one lane, holding
      // all the items, for a track that is not in fixed-lane mode.
      if (lanename_lines == 1 && freemode && nth_word(*freemode, 1) == "2") {
        const std::string& line = lines_[direct[static_cast<std::size_t>(lanename)].first];
        const std::string& item = lines_[direct[static_cast<std::size_t>(first_lane)].first];
        std::vector<std::string> tokens;
        raw_tokens(line, tokens);
        // Rebuilds the line with single blanks to prove that its tokens are enough to restore it.
        // Indent and line end are not stored with the names, so they must equal those of the first
        // item that has a lane. With 2 lanes, "LANENAME A B" gives three tokens and passes; an
        // extra blank between the names makes the rebuilt line differ.
        std::string rebuilt(indent_of(line));
        rebuilt += "LANENAME";
        for (std::size_t t = 1; t < tokens.size(); ++t) rebuilt += " " + tokens[t];
        rebuilt += line_end(line);
        if (tokens.size() == std::size_t{lane_count} + 1 && rebuilt == line &&
            indent_of(line) == indent_of(item) && line_end(line) == line_end(item)) {
          lane_names.assign(tokens.begin() + 1, tokens.end());
          named = true;
          // This kind matches no branch of the writing loop, so the line is not written a second
          // time, yet ORDER still records where it stood.
          kinds[static_cast<std::size_t>(lanename)] = "lanename";
        }
      }
    }
  }

  Sequence seq{*this, {}};

  // The REAPER flavor.
  bool all_core = true;
  for (std::string_view k : kinds) all_core = all_core && k == "core";
  // A block whose direct children are all core gets no REAPER flavor unless it is an unmarked
  // take, which needs one for its marker line. ORDER covers all direct children in their old order
  // but not the split groups; the lines kept in the flavor are those of kind "reaper", as the
  // others are written elsewhere in the block.
  if (!work.marker.empty() || !all_core) {
    seq.text(spaces(2 * b + 2) + "<FLAVOR REAPER" + eol);
    if (!work.marker.empty()) seq.text(spaces(2 * b + 4) + std::string(work.marker) + eol);
    seq.text(spaces(2 * b + 4) + "ORDER" + order_runs(kinds) + eol);
    for (std::size_t k = 0; k < direct.size(); ++k)
      if (kinds[k] == "reaper") seq.range(direct[k], a + 1);
    seq.text(spaces(2 * b + 2) + ">" + eol);
  }

  // The Pro Tools flavor.
  if (!protools.empty()) {
    seq.text(spaces(2 * b + 2) + "<FLAVOR PROTOOLS" + eol);
    // Several <PROTOOLS blocks merge into one flavor: their own opening and closing lines are
    // dropped. The inner lines already stand one level below the child level, as they must in the
    // flavor, so they are shifted by `a` and not a + 1.
    for (const Child& block : protools)
      for (std::size_t i = block.first + 1; i < block.last; ++i) seq.source(i, a);
    seq.text(spaces(2 * b + 2) + ">" + eol);
  }

  // The direct children in order.
  bool lanes_written = false;
  bool take_written = false;
  // A gathered kind is written where its first member stood and its later members are passed over.
  // Kinds "reaper" and "lanename" and the followers of a line group match no branch.
  for (std::size_t k = 0; k < direct.size(); ++k) {
    const std::string_view kind = kinds[k];
    if (kind == "core") {
      seq.block(direct[k], a, b + 1);
    } else if (kind == "lane") {
      if (lanes_written) continue;
      lanes_written = true;
      std::vector<std::vector<std::size_t>> by_lane(lane_count);
      std::string lane_order;
      bool reordered = false;
      std::int32_t last = -1;
      for (std::size_t j = 0; j < direct.size(); ++j) {
        if (lanes[j] < 0) continue;
        by_lane[static_cast<std::size_t>(lanes[j])].push_back(j);
        lane_order += compat::format(" %ld", lanes[j]);
        // The order needs recording only when an item's lane is lower than that of the item before
        // it. Lanes 0 0 1 2 can be read back from the blocks alone, while 0 1 0 writes "LANE_ORDER
        // 0 1 0".
        reordered = reordered || lanes[j] < last;
        last = lanes[j];
      }
      seq.text(spaces(2 * b + 2) + "<LANES" + eol);
      if (reordered) {
        seq.text(spaces(2 * b + 4) + "<FLAVOR REAPER" + eol);
        seq.text(spaces(2 * b + 6) + "LANE_ORDER" + lane_order + eol);
        seq.text(spaces(2 * b + 4) + ">" + eol);
      }
      // Empty lanes are written too, so the number of <LANE blocks equals the lane count. Each
      // item moves two levels deeper, below <LANES and <LANE.
      for (std::uint32_t n = 0; n < lane_count; ++n) {
        seq.text(spaces(2 * b + 4) + compat::format("<LANE %ld", n) + eol);
        if (named) seq.text(spaces(2 * b + 6) + "NAME " + lane_names[n] + eol);
        for (std::size_t j : by_lane[n]) seq.block(direct[j], a + 2, b + 3);
        seq.text(spaces(2 * b + 4) + ">" + eol);
      }
      seq.text(spaces(2 * b + 2) + ">" + eol);
    } else if (opened[k] >= 0) {
      seq.text(spaces(2 * (b + 1)) + std::string(group_rule->sub_block) + eol);
      // Moving the group out is fine because an opening child has its own group index, which is
      // used once. The group's lines then get the sub-block's own placement rules, one level
      // deeper.
      seq.task(children_task(std::move(groups[static_cast<std::size_t>(opened[k])]),
                             group_rule->sub_block, a + 1, b + 1, std::string_view()));
      seq.text(spaces(2 * (b + 1)) + ">" + eol);
    } else if (split && !split->kind.empty() && kind == split->kind) {
      if (take_written) continue;
      take_written = true;
      seq.text(spaces(2 * (b + 1)) + std::string(split->sub_block) + eol);
      seq.task(children_task(std::move(takes), split->sub_block, a + 1, b + 1, split->unmarked));
      seq.text(spaces(2 * (b + 1)) + ">" + eol);
    }
  }

  // The split groups in order.
  for (SplitGroup& group : splits) {
    std::vector<Child> members;
    // With an opening marker the first word alone is exchanged, so "TAKE SEL" becomes "<TAKE SEL"
    // with its indent, further words and line end kept. No `eol` is added because the rest of the
    // marker line brings its own.
    if (split->marker_opens) {
      const std::string& marker = lines_[group.marker.first];
      const std::string_view w = detail::first(marker);
      const std::size_t start = static_cast<std::size_t>(w.data() - marker.data());
      seq.text(spaces(2 * a) + marker.substr(0, start) + std::string(split->sub_block) +
               marker.substr(start + w.size()));
      members = std::move(group.members);
    } else {
      seq.text(spaces(2 * (b + 1)) + std::string(split->sub_block) + eol);
      members.reserve(group.members.size() + 1);
      // A staying marker goes first among the members, so its fields are kept as an ordinary line
      // of the sub-block.
      members.push_back(group.marker);
      members.insert(members.end(), group.members.begin(), group.members.end());
    }
    seq.task(children_task(std::move(members), split->sub_block, a + 1, b + 1,
                           std::string_view()));
    seq.text(spaces(2 * (b + 1)) + ">" + eol);
  }
}

// ---------------------------------------------------------------------------------------------
// Regions and folders of the root.

struct Region {
  std::vector<std::size_t> children;  // indices among the root's children
};

// The regions among the root's children: MARKER lines of kind "core" whose flags (the fifth
// token) are odd; a line opens its index's region or, when one is open, closes it.
void find_regions(const LineList& lines, const std::vector<Child>& kids,
                  std::vector<std::string_view>& kinds, std::int32_t version,
                  std::vector<Region>& regions, std::vector<std::int64_t>& region_of) {
  // Regions are numbered in the order of their opening lines, and a region's children are in
  // ascending order, so front() is the opening line; layout relies on both. With lines of index 1,
  // 2 and 1, region 0 gets the first and third line and region 1 the second.
  region_of.assign(kids.size(), -1);
  if (version < kRegionsFrom) return;
  std::map<std::string, std::size_t> open;
  std::vector<std::string> tokens;
  for (std::size_t k = 0; k < kids.size(); ++k) {
    if (kinds[k] != "core" || !is_plain(kids[k], "MARKER")) continue;
    raw_tokens(lines[kids[k].first], tokens);
    if (tokens.size() < 5) continue;
    const std::string& flags = tokens[4];
    // The last digit alone decides whether the flags are odd, so the text is never converted: "5"
    // marks a region line, while "8" leaves the line an ordinary core marker.
    if (flags.empty() || flags.size() > 9 ||
        !std::all_of(flags.begin(), flags.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (flags.back() - '0') % 2 == 0)
      continue;
    const auto found = open.find(tokens[1]);
    std::size_t region;
    if (found == open.end()) {
      region = regions.size();
      regions.emplace_back();
      open.emplace(tokens[1], region);
    } else {
      region = found->second;
      // Closing forgets the index, so a third line with the same index opens a new region. A
      // region still open at the end simply has one line.
      open.erase(found);
    }
    regions[region].children.push_back(k);
    region_of[k] = static_cast<std::int64_t>(region);
    kinds[k] = "region";
  }
}

// An item of the core: a root child, the master's slot or a region's slot.
struct CoreItem {
  enum class Kind { Node, Master, Region } kind;
  Child node;
  std::size_t region = 0;
};

// The depth change of a track's first ISBUS line: its third word, or the text after
// "depth_change=" in it, as an optional "-" and 1 to 6 digits; 0 otherwise.
std::int64_t depth_change(const LineList& lines, LayoutContext& context, const Child& track) {
  for (const Child& c : children_of(lines, context, track)) {
    if (!is_plain(c, "ISBUS")) continue;
    // Takes the word in plain or named form: "ISBUS 2 -1" and a third word "depth_change=-1" both
    // give -1. The limit of six digits keeps the sum far from overflowing. Only the first ISBUS
    // line counts, even when its value is unusable and gives 0.
    std::string_view w = detail::word(lines[c.first], 2);
    constexpr std::string_view kNamed = "depth_change=";
    if (w.substr(0, kNamed.size()) == kNamed) w.remove_prefix(kNamed.size());
    const bool negative = !w.empty() && w[0] == '-';
    if (negative) w.remove_prefix(1);
    if (w.empty() || w.size() > 6 ||
        !std::all_of(w.begin(), w.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return 0;
    std::int64_t value = 0;
    for (char ch : w) value = value * 10 + (ch - '0');
    return negative ? -value : value;
  }
  return 0;
}

// The top-level elements of the core, the tracks of a folder nested in its folder track.
struct TopElement {
  CoreItem::Kind kind;
  std::size_t index;  // into the folder tree, or the region
};

// A track is placed before its own depth change is applied, so the track that closes a folder is
// still inside it. With changes 1, 0, -1, 0 for tracks A to D, B and C become children of A, and D
// is top level. Nodes refer to each other by index because the tree's vector grows meanwhile.
void nest_folders(const LineList& lines, LayoutContext& context, const std::vector<CoreItem>& items,
                  std::int32_t version, std::vector<FolderNode>& tree,
                  std::vector<TopElement>& top) {
  std::vector<std::size_t> folders;  // the open folder tracks, innermost last
  for (const CoreItem& item : items) {
    // Anything other than a track ends all open folders, so tracks after a marker, the master or a
    // region start again at the top level and the order of the core's elements is kept.
    if (item.kind != CoreItem::Kind::Node) {
      folders.clear();
      top.push_back({item.kind, item.region});
      continue;
    }
    const std::size_t index = tree.size();
    tree.push_back({item.node, {}});
    if (version < kFoldersFrom || !is_block(item.node) || item.node.word != "<TRACK") {
      folders.clear();
      top.push_back({CoreItem::Kind::Node, index});
      continue;
    }
    if (folders.empty())
      top.push_back({CoreItem::Kind::Node, index});
    else
      tree[folders.back()].children.push_back(index);
    const std::int64_t change = depth_change(lines, context, item.node);
    // A change above 1 opens one folder, just as 1 does. A negative change closes that many of the
    // innermost folders, or all when fewer are open.
    if (change > 0) {
      folders.push_back(index);
    } else if (change < 0) {
      const std::size_t n = static_cast<std::size_t>(-change);
      folders.resize(n >= folders.size() ? 0 : folders.size() - n);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool placement_map(std::string_view opening, bool is_root, std::int32_t version,
                   PlacementMap& map) {
  // The answer tells whether any row applied, which callers need to tell a block without rules
  // from one whose words are all unlisted. Root rows are used only with `is_root`, and then none
  // of the others are.
  map.clear();
  const std::string_view name = detail::first(opening);
  std::map<std::string_view, std::int32_t> set_at;  // the version of the row that set a word
  bool applied = false;
  for (const LayoutRow& row : kLayoutTable) {
    if (row.version > version || (row.block == kReaperRoot) != is_root) continue;
    // A row name with "<" must equal the block's name; any other is looked for inside it, so the
    // ENV row covers "<VOLENV2" as well as "<PARMENV".
    const bool matches = row.block.front() == '<' ? name == row.block
                                                  : name.find(row.block) != std::string_view::npos;
    if (!matches) continue;
    applied = true;
    for (std::string_view w : row.words) {
      const auto found = set_at.find(w);
      // The highest version wins whatever the order of the rows. NAME in an <ITEM is "core" at
      // version 12, but at 13 the later row makes it "take".
      if (found != set_at.end() && found->second > row.version) continue;
      set_at[w] = row.version;
      map[std::string(w)] = std::string(row.kind);
    }
  }
  return applied;
}

// Writes only what goes between a block's opening and closing lines; the caller writes those two
// itself. `opening` may be a whole line, as just its first word is used. The map is pointed at,
// not copied, which is enough because the writer finishes before this returns.
void write_section_contents(const LineList& lines, const LineList& first_words,
                            const std::vector<Child>& children, bool placed,
                            const PlacementMap& map, std::size_t a, std::size_t b,
                            std::int32_t version, LayoutContext& context, LineList& out,
                            std::string_view opening, const std::string* marker_line) {
  Task t;
  t.kind = Task::Kind::Children;
  t.contents = std::make_unique<Contents>();
  t.contents->children = children;
  t.contents->placed = placed;
  t.contents->map = &map;
  t.contents->name = detail::first(opening);
  if (marker_line) t.contents->marker = *marker_line;
  t.a = a;
  t.b = b;
  Writer(lines, first_words, version, context, out).run(std::move(t));
}

// Unlike write_section_contents this writes the opening and closing lines as well; an entry that
// is a single line is only shifted.
void write_leaf_section(const LineList& lines, const LineList& first_words, const Child& entry,
                        std::size_t a, std::size_t b, std::int32_t version,
                        LayoutContext& context, LineList& out) {
  if (!is_block(entry)) {
    out.push_back(shifted_line(lines[entry.first], a));
    return;
  }
  Writer(lines, first_words, version, context, out).run(block_task(entry, a, b));
}

// Collapses equal neighbours into runs, each with a blank in front so that the caller can put the
// result right behind its key: core, core, reaper gives " core=2 reaper=1". No kinds give an empty
// text.
std::string order_runs(const std::vector<std::string_view>& kinds) {
  std::string out;
  for (std::size_t k = 0; k < kinds.size();) {
    std::size_t j = k;
    while (j < kinds.size() && kinds[j] == kinds[k]) ++j;
    out += ' ';
    out += kinds[k];
    out += compat::format("=%lu", static_cast<std::uint64_t>(j - k));
    k = j;
  }
  return out;
}

void emit_shifted(const LineList& lines, const Child& node, std::size_t levels, LineList& out) {
  for (std::size_t i = node.first; i <= node.last && i < lines.size(); ++i)
    out.push_back(shifted_line(lines[i], levels));
}

// Builds the whole model in `out` and replaces `lines` at the very end, so a refused project is
// left unchanged. Until then `lines` must stay as it is, because the block ends, first words and
// children all refer to it by line index.
bool layout(LineList& lines, std::size_t root, std::int32_t version, std::string_view eol,
            std::string& error, bool protools_blocks) {
  LayoutContext context;
  context.eol = std::string(eol);
  context.protools_blocks = protools_blocks;
  // The ends are found here with the root given as an opener, which also works when its first word
  // does not begin with "<". Later calls of ends_of find the cache filled for this list and reuse
  // it; a fresh pass there would not know about the root.
  context.ends = detail::block_ends(lines, root);
  context.ends_of = &lines;
  const std::vector<std::int64_t>& ends = context.ends;
  if (root >= lines.size() || ends[root] < 0) {
    error = kRootNeverClosed;
    return false;
  }
  LineList words;
  words.reserve(lines.size());
  for (const std::string& line : lines) words.emplace_back(detail::first(line));

  const Child root_node{root, static_cast<std::size_t>(ends[root]), std::string(kReaperRoot)};
  std::vector<Child> kids;
  std::vector<Child> protools;
  std::vector<Child> protools_sections;
  for (Child& c : children_of(lines, context, root_node)) {
    // The root's <PROTOOLS is taken out only above version 32. At exactly 32 it stays among the
    // children, where no rule lists it, and so goes into the REAPER flavor whole.
    if (protools_blocks && version > kProToolsFlavorsFrom && is_block(c) && c.word == "<PROTOOLS")
      protools.push_back(std::move(c));
    else if (protools_blocks && version >= kProToolsSectionFrom && is_block(c) &&
             c.word == "<PROTOOLS_SECTION")
      protools_sections.push_back(std::move(c));
    else
      kids.push_back(std::move(c));
  }

  PlacementMap root_rules;
  placement_map(kReaperRoot, true, version, root_rules);
  std::vector<std::string_view> kinds(kids.size(), "reaper");
  for (std::size_t k = 0; k < kids.size(); ++k) {
    const auto found = root_rules.find(kids[k].word);
    if (found != root_rules.end()) kinds[k] = found->second;
  }
  std::vector<Region> regions;
  std::vector<std::int64_t> region_of;
  // Must run after the table has set the kinds, since it looks only at core MARKER lines, and
  // before ORDER is written, since it changes the kinds of the lines it claims.
  find_regions(lines, kids, kinds, version, regions, region_of);

  const std::string E(eol);
  LineList out;
  out.reserve(lines.size() + lines.size() / 4 + 16);
  out.insert(out.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(root));

  // The root line, the core and its REAPER flavor.
  const std::string& root_line = lines[root];
  std::size_t tag_start = 0;
  std::size_t tag_end = 0;
  std::string root_eol;
  root_tag_span(root_line, tag_start, tag_end, root_eol);
  // Only the tag is exchanged; what stands before it on the line is kept. The words after the tag
  // move to the ROOT line just below.
  out.push_back(root_line.substr(0, tag_start) + std::string(kModelRoot) + root_eol);
  out.push_back("  <CORE" + E);
  out.push_back("    <FLAVOR REAPER" + E);
  out.push_back("      ROOT" +
                root_line.substr(tag_end, root_line.size() - tag_end - line_end(root_line).size()) +
                E);
  // The core's flavor and its ORDER line are written even when every child is core, unlike in
  // nested blocks.
  out.push_back("      ORDER" + order_runs(kinds) + E);

  // REGION_ORDER, when the regions' lines interleave.
  {
    std::string numbers;
    bool interleaved = false;
    std::size_t expected_region = 0;
    std::size_t taken = 0;
    for (std::size_t k = 0; k < kids.size(); ++k) {
      if (region_of[k] < 0) continue;
      const std::size_t region = static_cast<std::size_t>(region_of[k]);
      numbers += compat::format(" %ld", static_cast<std::int64_t>(region + 1));
      // Steps past regions whose lines have all been seen, which gives the region the next line
      // would belong to if each region's lines stood together. Order 1 1 2 2 agrees throughout and
      // writes nothing; in 1 2 1 2 the second line belongs to region 2 while region 1 still lacks
      // a line, so REGION_ORDER is written.
      while (expected_region < regions.size() && taken == regions[expected_region].children.size()) {
        ++expected_region;
        taken = 0;
      }
      interleaved = interleaved || region != expected_region;
      ++taken;
    }
    if (interleaved) out.push_back("      REGION_ORDER" + numbers + E);
  }
  // Two levels take a child of the root to the inside of the flavor, which is nested in <CORE.
  for (std::size_t k = 0; k < kids.size(); ++k)
    if (kinds[k] == "reaper") emit_shifted(lines, kids[k], 2, out);
  out.push_back("    >" + E);

  if (!protools.empty()) {
    out.push_back("    <FLAVOR PROTOOLS" + E);
    for (const Child& block : protools)
      for (std::size_t i = block.first + 1; i < block.last; ++i) out.push_back(shifted_line(lines[i], 1));
    out.push_back("    >" + E);
  }

  // The elements.
  std::vector<CoreItem> items;
  bool master_placed = false;
  // The master's slot stands where its first child was and a region's slot where its opening line
  // was. Later members add no item, and ORDER keeps their places.
  for (std::size_t k = 0; k < kids.size(); ++k) {
    if (kinds[k] == "core") {
      items.push_back({CoreItem::Kind::Node, kids[k], 0});
    } else if (kinds[k] == "master" && !master_placed) {
      master_placed = true;
      items.push_back({CoreItem::Kind::Master, Child{}, 0});
    } else if (region_of[k] >= 0 &&
               regions[static_cast<std::size_t>(region_of[k])].children.front() == k) {
      items.push_back({CoreItem::Kind::Region, Child{}, static_cast<std::size_t>(region_of[k])});
    }
  }
  std::vector<FolderNode> tree;
  std::vector<TopElement> top;
  nest_folders(lines, context, items, version, tree, top);

  // Counts region lines per index over all regions, so that an index used by two regions is
  // recognised below.
  std::map<std::string, std::size_t> lines_per_index;
  for (const Region& region : regions)
    lines_per_index[nth_word(lines[kids[region.children.front()].first], 1)] +=
        region.children.size();

  for (const TopElement& element : top) {
    if (element.kind == CoreItem::Kind::Node) {
      write_folder_track(lines, words, tree, element.index, 1, 2, version, context, out);
    } else if (element.kind == CoreItem::Kind::Master) {
      std::vector<Child> master;
      for (std::size_t k = 0; k < kids.size(); ++k)
        if (kinds[k] == "master") master.push_back(kids[k]);
      out.push_back("    <MASTER" + E);
      const auto& rules = rules_of("<MASTER", version, context);
      write_section_contents(lines, words, master, rules.first, rules.second, 2, 2, version,
                             context, out, "<MASTER", nullptr);
      out.push_back("    >" + E);
    } else {
      const Region& region = regions[element.index];
      out.push_back("    <REGION" + E);
      std::string joined;
      // The one-line form is used only for a region with both lines whose index no other region
      // shares. With four lines of index 3, making two regions, both keep their MARKER lines. An
      // empty answer from join_region also falls back to the separate lines.
      if (version >= kCompactRegionFrom && region.children.size() == 2 &&
          lines_per_index[nth_word(lines[kids[region.children[0]].first], 1)] == 2)
        joined = join_region(lines[kids[region.children[0]].first],
                             lines[kids[region.children[1]].first]);
      if (!joined.empty()) {
        out.push_back("    " + joined);
      } else {
        std::vector<Child> marker_lines;
        for (std::size_t k : region.children) marker_lines.push_back(kids[k]);
        const auto& rules = rules_of("<REGION", version, context);
        write_section_contents(lines, words, marker_lines, rules.first, rules.second, 2, 2,
                               version, context, out, "<REGION", nullptr);
      }
      out.push_back("    >" + E);
    }
  }
  out.push_back("  >" + E);

  // Sections are collected after the core is closed, wherever they stood among the root's
  // children, and the block is left out when there are none.
  bool any_section = false;
  for (std::string_view k : kinds) any_section = any_section || k == "section";
  if (any_section) {
    out.push_back("  <SECTION REAPER" + E);
    for (std::size_t k = 0; k < kids.size(); ++k)
      if (kinds[k] == "section") emit_shifted(lines, kids[k], 1, out);
    out.push_back("  >" + E);
  }
  if (!protools_sections.empty()) {
    out.push_back("  <SECTION PROTOOLS" + E);
    // The inner lines need no shift: without their <PROTOOLS_SECTION line they already have the
    // depth of a section's children.
    for (const Child& block : protools_sections)
      for (std::size_t i = block.first + 1; i < block.last; ++i) out.push_back(lines[i]);
    out.push_back("  >" + E);
  }
  // Copies the root's own closing line and whatever follows the project, matching the copy of the
  // lines before the root made at the start.
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(root_node.last), lines.end());
  lines = std::move(out);
  return true;
}

}  // namespace korrin::mmtext
