// What the built library file carries: device code for exactly compute
// capabilities 8.6, 8.9 and 12.0 (no PTX that a driver could compile for
// another GPU), and exactly the five C functions as its dynamic exports.
//
// The library's ELF is read directly: the ".nv_fatbin" section holds one or
// more fat binaries (header: magic 0xBA55ED50, u16 version, u16 header size,
// u64 payload size), each a list of entries (u16 kind: 1 PTX, 2 ELF; u32
// header size at +4; u64 payload size at +8; u32 virtual architecture at +28).
// Each ELF entry is a cubin whose e_flags bits 8..15 name its SM as well.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T read_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T v{};
  if (offset + sizeof(T) > bytes.size()) throw std::out_of_range("read past the end of the file");
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

struct Section {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint32_t link = 0;
};

class LibraryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = read_file(QIV_CUDA_LIBRARY_PATH);
    ASSERT_GT(bytes_.size(), sizeof(Elf64_Ehdr)) << QIV_CUDA_LIBRARY_PATH;
    const auto eh = read_at<Elf64_Ehdr>(bytes_, 0);
    ASSERT_EQ(std::memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(eh.e_ident[EI_CLASS], ELFCLASS64);
    std::vector<Elf64_Shdr> headers;
    for (int i = 0; i < eh.e_shnum; ++i) {
      headers.push_back(read_at<Elf64_Shdr>(bytes_, eh.e_shoff + std::size_t{eh.e_shentsize} * i));
    }
    const Elf64_Shdr& names = headers.at(eh.e_shstrndx);
    for (std::size_t i = 0; i < headers.size(); ++i) {
      const char* name = reinterpret_cast<const char*>(bytes_.data() + names.sh_offset + headers[i].sh_name);
      by_name_[name] = {headers[i].sh_offset, headers[i].sh_size, headers[i].sh_link};
      by_index_.push_back(by_name_[name]);
    }
  }

  std::vector<std::uint8_t> bytes_;
  std::map<std::string, Section> by_name_;
  std::vector<Section> by_index_;
};

TEST_F(LibraryFile, CarriesCubinsForExactlySm86Sm89Sm120) {
  ASSERT_TRUE(by_name_.contains(".nv_fatbin"));
  const Section fatbin = by_name_[".nv_fatbin"];
  std::multiset<std::uint32_t> cubin_arches;
  int fat_binaries = 0;
  std::size_t pos = fatbin.offset;
  const std::size_t end = fatbin.offset + fatbin.size;
  while (pos + 16 <= end) {
    const auto magic = read_at<std::uint32_t>(bytes_, pos);
    if (magic != 0xBA55ED50u) {
      // Only alignment padding may sit between fat binaries.
      ASSERT_EQ(read_at<std::uint64_t>(bytes_, pos), 0u) << "unknown data at section offset " << pos - fatbin.offset;
      pos += 8;
      continue;
    }
    ++fat_binaries;
    const auto header_size = read_at<std::uint16_t>(bytes_, pos + 6);
    const auto payload_size = read_at<std::uint64_t>(bytes_, pos + 8);
    const std::size_t entries_end = pos + header_size + payload_size;
    ASSERT_LE(entries_end, end);
    for (std::size_t e = pos + header_size; e < entries_end;) {
      const auto kind = read_at<std::uint16_t>(bytes_, e);
      const auto entry_header = read_at<std::uint32_t>(bytes_, e + 4);
      const auto entry_size = read_at<std::uint64_t>(bytes_, e + 8);
      const auto arch = read_at<std::uint32_t>(bytes_, e + 28);
      ASSERT_GE(entry_header, 32u);
      EXPECT_EQ(kind, 2) << "entry for architecture " << arch << " is not a cubin (kind 1 is PTX)";
      const std::size_t image = e + entry_header;
      ASSERT_LE(image + entry_size, entries_end);
      if (kind == 2) {
        const auto cubin = read_at<Elf64_Ehdr>(bytes_, image);
        ASSERT_EQ(std::memcmp(cubin.e_ident, ELFMAG, SELFMAG), 0) << "cubin for " << arch << " is not a plain ELF";
        EXPECT_EQ(cubin.e_machine, EM_CUDA);
        EXPECT_EQ((cubin.e_flags >> 8) & 0xFF, arch) << "cubin's own SM differs from its entry";
        cubin_arches.insert(arch);
      }
      e = image + entry_size;
    }
    pos = entries_end;
  }
  EXPECT_GE(fat_binaries, 1);
  const std::set<std::uint32_t> distinct(cubin_arches.begin(), cubin_arches.end());
  EXPECT_EQ(distinct, (std::set<std::uint32_t>{86, 89, 120}));
}

TEST_F(LibraryFile, ExportsExactlyTheFiveFunctions) {
  ASSERT_TRUE(by_name_.contains(".dynsym"));
  const Section dynsym = by_name_[".dynsym"];
  const Section dynstr = by_index_.at(dynsym.link);
  std::set<std::string> exported;
  for (std::size_t off = dynsym.offset; off + sizeof(Elf64_Sym) <= dynsym.offset + dynsym.size;
       off += sizeof(Elf64_Sym)) {
    const auto sym = read_at<Elf64_Sym>(bytes_, off);
    const int binding = ELF64_ST_BIND(sym.st_info);
    const int type = ELF64_ST_TYPE(sym.st_info);
    if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
    if (type != STT_FUNC && type != STT_OBJECT) continue;
    exported.insert(reinterpret_cast<const char*>(bytes_.data() + dynstr.offset + sym.st_name));
  }
  EXPECT_EQ(exported, (std::set<std::string>{"qiv_cuda_abi", "qiv_cuda_device_info", "qiv_cuda_open",
                                             "qiv_cuda_close", "qiv_cuda_compute"}));
}

}  // namespace
