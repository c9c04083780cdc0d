#include "zelbrin/zelbrin_job.h"

#include "platform/process.h"

namespace zelbrin {

namespace {

bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The lines of the text, each split at its tabs; false when the text does not end with a line
// feed or holds a control byte other than the separators.
bool split(std::string_view text, std::vector<std::vector<std::string_view>>& lines) {
  if (text.empty() || text.back() != '\n') return false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::vector<std::string_view> fields;
    std::size_t start = at;
    for (std::size_t i = at; i <= end; ++i) {
      if (i == end || text[i] == '\t') {
        fields.push_back(text.substr(start, i - start));
        start = i + 1;
      } else if (control(static_cast<unsigned char>(text[i]))) {
        return false;
      }
    }
    lines.push_back(std::move(fields));
    at = end + 1;
  }
  return true;
}

bool number(std::string_view text, std::size_t& out) {
  if (text.empty() || text.size() > 9) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

// The position of the path's last separator: '/', and on a system whose separator is '\\'
// (Windows, where morvent joins its job paths with it) that one too.
std::size_t last_separator(std::string_view path) {
  const char system = korrin::platform::path_separator()[0];
  return system == '/' ? path.rfind('/') : path.find_last_of(std::string_view("/\\"));
}

// The answer goes into the job's own folder, under a name of its own.
bool inside_job_folder(std::string_view answer, std::string_view job_path) {
  if (folder_of(answer) != folder_of(job_path)) return false;
  const std::size_t cut = last_separator(answer);
  const std::string_view name = cut == std::string_view::npos ? answer : answer.substr(cut + 1);
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string_view::npos &&
         answer != job_path;
}

}  // namespace

std::string_view folder_of(std::string_view path) {
  const std::size_t cut = last_separator(path);
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

bool read_job(std::string_view text, std::string_view job_path, Job& job) {
  job = Job{};
  if (text.size() > kMaxJob) return false;
  std::vector<std::vector<std::string_view>> lines;
  if (!split(text, lines)) return false;
  std::size_t i = 0;
  auto take = [&](std::string_view key, std::size_t fields) {
    return i < lines.size() && lines[i].size() == fields && lines[i][0] == key;
  };
  if (!take("plugin", 2)) return false;
  job.plugin = lines[i++][1];
  if (!take("archive", 2)) return false;
  job.archive = lines[i++][1];
  if (take("info", 2)) {
    job.info = true;
    job.answer_path = lines[i++][1];
  } else {
    if (!take("doc", 2)) return false;
    job.doc = lines[i++][1];
    while (take("source", 5)) {
      const auto& f = lines[i++];
      job.sources.push_back({std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4])});
    }
    while (take("mod", 5)) {
      const auto& f = lines[i++];
      Mod m{std::string(f[1]), std::string(f[2]), 0, std::string(f[4])};
      if (!number(f[3], m.source) || m.source >= job.sources.size()) return false;
      job.mods.push_back(std::move(m));
    }
    if (!take("out", 2)) return false;
    job.answer_path = lines[i++][1];
  }
  if (i != lines.size()) return false;
  return inside_job_folder(job.answer_path, job_path);
}

}  // namespace zelbrin
