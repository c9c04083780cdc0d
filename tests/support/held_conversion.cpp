// Test support: the held and whole-file conversions.
#include "support/held_conversion.h"

#include "media/ptx_audiofile.h"
#include "media/ptx_resample.h"

namespace korrin::testing {

namespace {
class HeldSink final : public ConvertedSink {
 public:
  explicit HeldSink(Bytes& bytes) : bytes_(bytes) {}
  void append(std::string_view bytes) override { bytes_.append(bytes); }
  // Overwrites the front in place: once at least header.size() bytes have been appended, the
  // length and everything after them stay as they are.
  void write_header(std::string_view header) override { bytes_.replace(0, header.size(), header); }

 private:
  Bytes& bytes_;
};
}  // namespace

HeldConversion convert_held(std::string_view bytes, std::string_view name, std::uint64_t target) {
  HeldBytes source(bytes);
  RateConversion conversion(source, name, target);
  HeldConversion out;
  // The sink keeps a reference to out.bytes, so run fills the result directly and out must outlive
  // the sink.
  HeldSink sink(out.bytes);
  out.frames = conversion.run(sink);
  out.source_rate = conversion.source_rate();
  return out;
}

Bytes whole_conversion(std::string_view source, std::uint64_t target) {
  const AudioFile file = read_audio_file(source, "source");
  // The rates go to resample as doubles, while the writer gets the target as the integer it was
  // given.
  return write_audio_file(resample(file.buffer, static_cast<double>(file.rate),
                                   static_cast<double>(target)),
                          target, file.format);
}

}  // namespace korrin::testing
