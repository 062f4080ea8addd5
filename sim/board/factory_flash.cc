/*
 * A new flash image is built in memory as byte vectors and then copied over a flash filled with
 * 0xff, the erased state. The FPGA design is run-length coded and wrapped in a directory whose
 * header and entries each end in a checksum, while settings and the FTP account become a log of NV
 * records near the end of the flash.
 */
#include "sim/board/factory_flash.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "base/byte_order.h"
#include "base/crc16.h"
#include "sim/board/factory_ftp.h"

namespace zor::sim {
namespace {

constexpr size_t kNvBankSize = 0x40000;

uint16_t DirectoryChecksum(ByteSpan bytes) { return crc16_update(0xffff, bytes); }

// Ends a header or an entry with its checksum and appends it.
void AppendSealed(std::vector<uint8_t>& directory, std::vector<uint8_t> record) {
  // The record must already include two spare bytes at its end for the checksum, which does not
  // cover itself.
  const size_t covered = record.size() - 2;
  StoreBe16(&record[covered], DirectoryChecksum(ByteSpan(record).first(covered)));
  directory.insert(directory.end(), record.begin(), record.end());
}

}  // namespace

// Runs of many lengths up to 300, between stretches without any.
std::vector<uint8_t> FactoryFpgaDesign() {
  std::vector<uint8_t> design;
  // The lengths go 1, 14, 27 and so on to 300; the last exceeds the longest run that EncodeRuns
  // can write at once.
  for (size_t length = 1; length <= 300; length += 13) {
    design.insert(design.end(), length, length % 2 == 0 ? 0x00 : 0xff);
    // A step of 7 keeps neighbouring bytes different.
    for (size_t i = 0; i < 90; ++i) design.push_back(static_cast<uint8_t>(length + 7 * i));
  }
  return design;
}

// A single byte stands for itself; a repeated one is written twice, followed by the count of
// further repeats. A run of 300 becomes b b 255 for the first 257 and b b 41 for the other 43. The
// limit of 257 is what makes run - 2 fit in a byte.
std::vector<uint8_t> EncodeRuns(ByteSpan data) {
  constexpr size_t kLongestRun = 257;
  std::vector<uint8_t> encoded;
  while (!data.empty()) {
    size_t run = 1;
    while (run < std::min(data.size(), kLongestRun) && data[run] == data[0]) ++run;
    encoded.push_back(data[0]);
    if (run > 1) encoded.insert(encoded.end(), {data[0], static_cast<uint8_t>(run - 2)});
    data = data.subspan(run);
  }
  return encoded;
}

std::vector<uint8_t> MakeImageDirectory(const std::vector<FlashFile>& files, ByteSpan mac) {
  constexpr size_t kHeaderSize = 112, kMacField = 62, kCountField = 107;
  constexpr size_t kEntrySize = 116, kSizeField = 52, kChecksumField = 56;

  std::vector<uint8_t> directory;
  std::vector<uint8_t> header(kHeaderSize);
  std::ranges::copy(mac, &header[kMacField]);
  // The count has one byte, so a directory can describe at most 255 files.
  header[kCountField] = static_cast<uint8_t>(files.size());
  AppendSealed(directory, header);
  for (const FlashFile& file : files) {
    std::vector<uint8_t> entry(kEntrySize);
    // The span stops one byte before the size field, which leaves a zero after the longest name.
    CopyBytes(std::span(entry).first(kSizeField - 1), AsBytes(file.name));
    StoreBe32(&entry[kSizeField], static_cast<uint32_t>(file.data.size()));
    StoreBe32(&entry[kChecksumField], DirectoryChecksum(file.data));
    AppendSealed(directory, entry);
    directory.insert(directory.end(), file.data.begin(), file.data.end());
  }
  return directory;
}

void WriteNvBank(std::span<uint8_t> bank, const std::vector<NvRecord>& records) {
  constexpr uint8_t kActive = 0xf9;
  constexpr uint8_t kValid = 0x1f;
  std::vector<uint8_t> log = {kActive, 0x01, 0xff, 0xff};
  for (const NvRecord& record : records) {
    std::vector<uint8_t> body(4);
    StoreBe16(&body[0], record.id);
    StoreBe16(&body[2], static_cast<uint16_t>(record.data.size()));
    body.insert(body.end(), record.data.begin(), record.data.end());
    log.push_back(kValid);
    // The check byte is the sum of id, length and data modulo 256: id 0x0302 with the single data
    // byte 5 gives 3 + 2 + 0 + 1 + 5 = 11.
    log.push_back(static_cast<uint8_t>(std::accumulate(body.begin(), body.end(), 0)));
    log.insert(log.end(), body.begin(), body.end());
  }
  std::memset(bank.data(), 0xff, bank.size());
  CopyBytes(bank, log);
}

void WriteFactoryFlash(std::span<uint8_t> flash, const FlashPart& part,
                       const Controller& controller) {
  const Position position = controller.position();
  // The 0x02 in the first byte marks a locally administered address; the last byte keeps the two
  // controllers of a frame apart.
  const uint8_t mac[] = {0x02, 0x5a, 0x4f,
                         0x52, 0xfc, position == Position::kTop ? uint8_t{1} : uint8_t{2}};
  std::memset(flash.data(), 0xff, flash.size());
  // The image starts in the first block that has the full size.
  CopyBytes(flash.subspan(part.main_block),
            MakeImageDirectory({{"fpga", EncodeRuns(FactoryFpgaDesign())}}, mac));
  std::vector<NvRecord> records = FactoryNvRecords(position);
  records.push_back(FtpAccountRecord(FactoryFtpCredentials(controller.state())));
  // The flash ends with two banks, and the first of them is written: from 0x80000 to 0x40000 bytes
  // before the end. The other stays erased.
  WriteNvBank(flash.last(2 * kNvBankSize).first(kNvBankSize), records);
}

}  // namespace zor::sim
