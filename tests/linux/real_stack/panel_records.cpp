/*
 * Reads the panel's record files back into memory and turns bytes into hex text. The two public
 * readers differ in the file they name and share one line parser, which takes a report's bytes
 * from the line itself and a frame's from the file the line names. The parsed records are then put
 * in the order of their stamps. A file that is missing or empty gives an empty list.
 */
#include "panel_records.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tevrealstack {

std::string HexOf(const std::uint8_t* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

namespace {

std::vector<std::uint8_t> BytesOfHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  // Two digits make one byte and an odd digit at the end is dropped, so "ec7" gives the single
  // byte 0xEC.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<std::uint8_t> BytesOfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::vector<Record> ReadRecordsFile(const std::string& directory, const char* name) {
  std::vector<Record> records;
  std::ifstream file(directory + "/" + name);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    Record record = {};
    std::string kind;
    fields >> record.ns >> kind;
    if (kind == "hid") {
      std::string hex;
      fields >> hex;
      record.kind = Record::Kind::Hid;
      record.bytes = BytesOfHex(hex);
    } else if (kind == "bulk") {
      std::size_t length = 0;
      std::string name;
      fields >> length >> name;
      record.kind = Record::Kind::Bulk;
      record.bytes = BytesOfFile(directory + "/" + name);
    } else {
      continue;  // a line still being written
    }
    records.push_back(std::move(record));
  }
  // Records with equal stamps keep the order of their lines.
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.ns < b.ns; });
  return records;
}

}  // namespace

std::vector<Record> ReadRecords(const std::string& directory) {
  return ReadRecordsFile(directory, kRecordsFile);
}

std::vector<Record> ReadReplies(const std::string& directory) {
  return ReadRecordsFile(directory, kRepliesFile);
}

}  // namespace tevrealstack
