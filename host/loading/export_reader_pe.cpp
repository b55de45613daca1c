// The exports of a PE32 library, read from the file through its section
// table: where the system loader would map each RVA.
#include <vector>

#include "host/loading/export_reader.h"
#include "host/loading/pe_image.h"

namespace {

constexpr uint32_t kExportDirectory = 0, kDirectorySize = 40;


// Finds the export directory through the image's headers, then joins its three tables: addresses,
// names, and the indexes that tie each name to an address.
class PeReader {
 public:
  PeReader(const uint8_t* data, size_t size) : image_(data, size), file_(image_.file()) {}

  std::string read(ExportTable& table) {
    if (std::string why = image_.read(); !why.empty()) return why;
    uint64_t rva = 0, size = 0;
    if (!image_.directory(kExportDirectory, rva, size)) return "";
    table = ExportTable{};
    table.hasOrdinals = true;
    // A zeroed directory entry means the library exports nothing, which is a valid empty table and
    // not a failure.
    if (rva == 0 && size == 0) return "";
    return readDirectory(rva, table);
  }

 private:
  // A name must end within the section it starts in.
  bool name(uint64_t rva, std::string& out) const {
    uint64_t at = 0, end = 0;
    // Asks for one byte only, as the length is not yet known; end then bounds the search for the
    // zero byte.
    if (!image_.toOffset(rva, 1, at, &end)) return false;
    const int64_t length = file_.textLength(at, end);
    if (length < 0) return false;
    out.assign(file_.text(at), static_cast<size_t>(length));
    return true;
  }

  std::string readDirectory(uint64_t rva, ExportTable& table) const {
    uint64_t dir = 0;
    if (!image_.toOffset(rva, kDirectorySize, dir))
      return brokenExportTable("the export directory lies outside the file's sections");
    // Counts are widened to 64 bits so that the products below, such as 4 * functions, cannot
    // wrap.
    const uint64_t nameRva = file_.u32(dir + 12), base = file_.u32(dir + 16), functions = file_.u32(dir + 20),
                   names = file_.u32(dir + 24), functionsRva = file_.u32(dir + 28), namesRva = file_.u32(dir + 32),
                   ordinalsRva = file_.u32(dir + 36);
    if (nameRva != 0 && !name(nameRva, table.directoryName))
      return brokenExportTable("the directory's name lies outside the file's sections or does not end there");
    uint64_t functionsAt = 0, namesAt = 0, ordinalsAt = 0;
    if (!image_.toOffset(functionsRva, 4 * functions, functionsAt))
      return brokenExportTable("the address table of " + std::to_string(functions) + " functions lies outside the file's sections");
    if (!image_.toOffset(namesRva, 4 * names, namesAt) || !image_.toOffset(ordinalsRva, 2 * names, ordinalsAt))
      return brokenExportTable("the name tables of " + std::to_string(names) + " names lie outside the file's sections");
    // Sized only after the address table was located, so an absurd count is turned away before it
    // claims memory. Slots left without a name stay empty and become exports by ordinal only.
    std::vector<std::string> nameOf(functions);
    for (uint64_t n = 0; n < names; ++n) {
      // This is an index into the address table, without the base added. With base 5, index 2
      // names the third address, which is exported as ordinal 7.
      const uint64_t index = file_.u16(ordinalsAt + 2 * n);
      if (index >= functions) return brokenExportTable("name " + std::to_string(n) + " points past the address table");
      if (!name(file_.u32(namesAt + 4 * n), nameOf[index]))
        return brokenExportTable("name " + std::to_string(n) + " lies outside the file's sections or does not end there");
    }
    for (uint64_t i = 0; i < functions; ++i) {
      const uint32_t address = file_.u32(functionsAt + 4 * i);
      // The skipped slot still uses up its number, so later ordinals do not shift.
      if (address == 0) continue;  // an unused ordinal
      if (base + i > 0xFFFF) return brokenExportTable("ordinal " + std::to_string(base + i) + " above 65535");
      table.entries.push_back({nameOf[i], static_cast<int>(base + i), address});
    }
    return "";
  }

  // Must stay declared before file_, which is initialised from it.
  PeImage image_;
  const ByteView& file_;
};

}  // namespace

bool isPe32(const uint8_t* data, size_t size) { return PeImage(data, size).isI386(); }

std::string readPeExports(const uint8_t* data, size_t size, ExportTable& table) {
  table = ExportTable{};
  table.hasOrdinals = true;
  const std::string why = PeReader(data, size).read(table);
  // Entries may have been added before the failure, so they are dropped; directoryName is kept if
  // it was read.
  if (!why.empty()) table.entries.clear();
  return why;
}
