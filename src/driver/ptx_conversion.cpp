// One conversion at one rate: template, folder, plug-in data, passes, notes and the files.
#include "driver/ptx_conversion.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/system_machine.h"
#include "platform/process.h"
#include "platform/write_failure.h"
#include "driver/ptx_cli.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_copyaudio.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionid.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_volpath.h"
#include "platform/files.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kNoTemplate = "no session template at ";
constexpr std::string_view kFolder = "the folder ";
constexpr std::string_view kNotMade = " could not be made";
constexpr std::string_view kTemplateUnusable = "the session template could not be read (";
constexpr std::string_view kSession = "the session ";
constexpr std::string_view kMelodyne = "the Melodyne file ";
constexpr std::string_view kSpectraLayers = "the SpectraLayers file ";
constexpr std::string_view kNotWritten = " could not be written";
constexpr std::string_view kAudioCopies = "Audio copies";

// ---------------------------------------------------------------------------------------------
// File names.

constexpr const char* kTemplate48k = "faltrix_empty_48k24.ptx";
constexpr const char* kTemplatePattern = "faltrix_empty_%lu_24.ptx";
constexpr const char* kTeachers = "faltrix_teachers.mtl";
constexpr const char* kAaxTypes = "faltrix_aaxtypes.tsv";
constexpr const char* kClapIds = "faltrix_clapids.tsv";
constexpr const char* kControls = "faltrix_ptcontrols.tsv";
constexpr const char* kParams = "morvent-params.tsv";
constexpr const char* kAudioFiles = "Audio Files";
constexpr std::string_view kCacheSuffixes[] = {"_DAEPlugInRunner.plugincache.txt",
                                               "_Pro Tools.plugincache.txt",
                                               "_pluginrunner.plugincache.txt"};

std::string join(const std::string& folder, std::string_view name) {
  return folder + platform::path_separator() + std::string(name);
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_folded(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (lower_ascii(tail[i]) != lower_ascii(suffix[i])) return false;
  return true;
}

// The path a switch names when it is set and not empty, else the file beside the program.
std::string data_path(const char* variable, const std::string& program_folder, const char* name) {
  std::string path;
  if (sysutil::env_get(variable, path)) return path;
  return sysutil::path_join(program_folder, name);
}

void load_cache_lists(const ac::Machine& machine, std::vector<std::string>& texts) {
  // FALTRIX_PTCACHE alone when set, else the system's own folders as the platform layer names
  // them: never another system's path, which here would be a name relative to the current
  // folder.
  std::vector<std::string> folders;
  std::string only;
  if (sysutil::env_get("FALTRIX_PTCACHE", only))
    folders.push_back(only);
  else
    folders = platform::plugin_cache_folders();
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    if (!machine.list_dir(folder, names)) continue;
    std::set<std::string> taken;
    std::vector<std::string> paths;
    for (const std::string& name : names)
      if (is_cache_list_name(name) && taken.insert(name).second)
        paths.push_back(sysutil::path_join(folder, name));
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      std::string text;
      std::string note;
      if (sysutil::load_file(path, text, note)) texts.push_back(std::move(text));
    }
  }
}

// The digits right after pos and where they end.
std::size_t digits_end(std::string_view line, std::size_t pos) {
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
  return pos;
}

}  // namespace

std::string session_template_name(std::uint32_t rate) {
  return rate == 48000 ? kTemplate48k : compat::format(kTemplatePattern, rate);
}

ac::Machine& process_machine() {
  static SystemMachine machine;
  return machine;
}

bool is_cache_list_name(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (std::string_view suffix : kCacheSuffixes)
    if (ends_with_folded(name, suffix)) return true;
  return false;
}

void load_plug_data(const ac::Machine& machine, const std::string& program_folder, PlugData& data) {
  data.teachers_path = data_path("FALTRIX_TEACHERS", program_folder, kTeachers);
  data.teachers_present = machine.is_file(data.teachers_path) &&
                          sysutil::load_file_quiet(data.teachers_path, data.teachers_bytes);
  data.types_present = sysutil::load_file_quiet(
      data_path("FALTRIX_AAXTABLE", program_folder, kAaxTypes), data.types_text);
  data.clap_present = sysutil::load_file_quiet(
      data_path("FALTRIX_CLAPTABLE", program_folder, kClapIds), data.clap_text);
  data.controls_present =
      !sysutil::env_equals("FALTRIX_PTCONTROLS_OFF", "1") &&
      sysutil::load_file_quiet(data_path("FALTRIX_PTCONTROLS", program_folder, kControls),
                               data.controls_text);
  // The parameter names are read from the program's own folder only, never from a folder
  // above it.
  data.params_present =
      sysutil::load_file_quiet(sysutil::path_join(program_folder, kParams), data.params_text);
  load_cache_lists(machine, data.cache_texts);
}

std::string renumber_note(const std::string& line, const RunRecord& run) {
  constexpr std::string_view kTrack = "track ";
  std::string out;
  std::size_t copied = 0;
  std::size_t pos = 0;
  for (std::size_t at = line.find(kTrack, pos); at != std::string::npos;
       at = line.find(kTrack, pos)) {
    const std::size_t first = at + kTrack.size();
    const std::size_t end = digits_end(line, first);
    pos = end;
    if (end == first || end - first > 9) continue;  // no number, or none a track can have
    const auto number = static_cast<std::uint32_t>(std::stoul(line.substr(first, end - first)));
    const auto it = run.track_renumbering.find(number);
    if (number == 0 || it == run.track_renumbering.end() || end >= line.size() ||
        line[end] != ' ' || run.written_track_names.size() < number)
      continue;
    const std::string& name = run.written_track_names[number - 1];
    const std::string_view after = std::string_view(line).substr(end + 1);
    const std::string quoted = "\"" + name + "\"";
    if (after.substr(0, compat::quoted_repr(name).size()) != compat::quoted_repr(name) &&
        after.substr(0, quoted.size()) != quoted)
      continue;
    out.append(line, copied, first - copied);
    out += compat::str_u64(it->second);
    copied = end;
  }
  out.append(line, copied, std::string::npos);
  return out;
}

ConversionSetup standard_setup() {
  return ConversionSetup{program_folder(),
                         [](PassRecords& p) {
                           return apply_rerun(p.model, p.template_bytes, p.session, p.notes,
                                              p.error, p.template_unusable, p.opts, p.result);
                         },
                         copy_audio};
}

bool run_conversion(RunRecord& run, const std::string& model, const std::vector<ItemFile>& items,
                    std::uint32_t rate, std::string& error, std::int32_t& exit_code) {
  return run_conversion_with(standard_setup(), run, model, items, rate, error, exit_code);
}

bool run_conversion_with(const ConversionSetup& setup, RunRecord& run, const std::string& model,
                         const std::vector<ItemFile>& items, std::uint32_t rate, std::string& error,
                         std::int32_t& exit_code) {
  run.result.session_rate = rate;
  const std::string template_path = join(setup.program_folder, session_template_name(rate));
  Bytes template_bytes;
  if (!sysutil::read_file(template_path, template_bytes)) {
    error = std::string(kNoTemplate) + template_path;
    return false;
  }
  // The session's own id, from its name and the project it is made of: the template's session
  // number and XOR value are every template session's. A template that does not load or holds
  // no save id is left as read: the passes refuse it with their own reasons.
  try {
    template_bytes = sessionid::with_own_id(template_bytes, "session " + run.session_name + " " +
                                                                ptxtree::sha256_hex(model))
                         .stored;
  } catch (const ex::Refuse&) {
  } catch (const ex::Crash&) {
  }
  if (!sysutil::make_dirs(run.session_folder) && !sysutil::is_dir(run.session_folder)) {
    error = std::string(kFolder) + run.session_folder + std::string(kNotMade);
    return false;
  }
  sysutil::lap("template+dirs");

  ac::Machine& machine = setup.machine != nullptr ? *setup.machine : process_machine();
  PlugData plug_data;
  load_plug_data(machine, setup.program_folder, plug_data);
  sysutil::lap("load_plug_data");
  install_path_hooks(machine);

  SystemMediaHost media_host;
  MediaCopies copies;
  copies.host = &media_host;
  copies.session_folder = run.session_folder;
  copies.audio_folder = join(run.session_folder, kAudioFiles);
  // Only a media pass places no file before the copy stage has named it.
  const bool media_pass = run.copy && !sysutil::env_equals("FALTRIX_COPYPASS", "2");
  copies.copy_stage = media_pass && static_cast<bool>(setup.copy_audio);
  mm2ptx::ClipOpts opts;
  opts.machine = &machine;
  opts.project_folder = sysutil::dirname(run.project_path);
  opts.media = &copies;
  opts.plug_data = &plug_data;
  opts.session_folder = run.session_folder;
  opts.session_name = run.session_name;
  opts.item_lines = &run.item_lines;
  // Every file the project names by a --map FROM is read from its TO, whatever its kind: the
  // WAVs the copy stage copies, and the files the media code decodes or converts.
  for (const auto& [from, to] : run.audio_map)
    copies.paths_used[sysutil::resolve_path(from, opts.project_folder)] = to;
  // The progress lines go one way: "audio" while the audio is decoded, resampled and copied
  // (the media pass and the copy stage, or with the full pass first the pass and the copies),
  // then "writing" once, before the pass that writes the session.
  auto progress_line = [](std::int32_t stage, const char* label) {
    if (sysutil::progress_on()) sysutil::progress(stage, label, -1, -1);
  };
  progress_line(run.copy ? 1 : 2, run.copy ? "audio" : "writing");

  Bytes session;
  bool template_unusable = false;
  PassRecords pass{model, template_bytes,    session, run.notes,
                   error, template_unusable, opts,    run.result};
  // A full pass after the copies: it starts from the template again, with no note of the pass
  // before it.
  auto pass_again = [&] {
    run.notes.clear();
    mm2ptx::reset_pass_record(run.result);
    session.clear();
    return setup.passes(pass);
  };
  auto copy_audio = [&] {
    if (!setup.copy_audio) return true;
    return setup.copy_audio(run, items, copies, error);
  };
  bool ok = false;
  if (media_pass) {
    opts.media_pass = true;
    ok = setup.passes(pass);
    opts.media_pass = false;
    sysutil::lap("(media pass)");
    if (ok) {
      if (!copy_audio()) return false;
      sysutil::lap("copy_audio");
      progress_line(2, "writing");
      ok = pass_again();
    }
  } else {
    ok = setup.passes(pass);
    if (ok && run.copy) {
      sysutil::lap("(apply 1 tail)");
      if (!copy_audio()) return false;
      sysutil::lap("copy_audio");
      progress_line(2, "writing");
      if (run.result.changed_copies != 0) ok = pass_again();
    }
  }

  // A renumbered note keeps the kind its element filed it under: the report places a note by
  // its kind, which the registry holds by the note's text.
  if (!run.track_renumbering.empty()) {
    for (std::string& line : run.notes) {
      const std::int32_t kind = note_kind(line);
      line = renumber_note(line, run);
      if (kind != kNoteUnfiled && note_kind(line) != kind) tag_note(line, kind);
    }
  }
  if (ok && run.copy && !setup.copy_audio) run.notes.push_back(skipped_element_note(kAudioCopies));
  run.notes.insert(run.notes.end(), run.read_project_notes.begin(), run.read_project_notes.end());

  if (!ok) {
    if (template_unusable) {
      error = std::string(kTemplateUnusable) + error + ")";
      exit_code = 70;
    }
    return false;
  }
  sysutil::lap("(apply tail)");
  // Copies no written clip plays (their items refused after the copy) are not left behind.
  drop_unplayed_copies(session, copies, run.notes);
  const std::string session_path = join(run.session_folder, run.session_name + ".ptx");
  run.session_file = session_path;
  // A write the system refuses ends the run, naming the file and why (platform::WriteRefused).
  platform::write_whole_file(kSession, session_path, session);
  run.session_bytes = std::move(session);
  for (const mm2ptx::AraFile& file : run.result.ara_files) {
    const bool spectralayers = file.kind == 1;
    const std::string path = join(
        spectralayers ? run.result.spectralayers_folder : run.result.melodyne_folder, file.name);
    const std::string_view what = spectralayers ? kSpectraLayers : kMelodyne;
    if (!sysutil::plain_file_name(file.name)) {
      error = std::string(what) + path + std::string(kNotWritten);
      return false;
    }
    platform::write_whole_file(what, path, file.bytes);
  }
  return true;
}

}  // namespace korrin
