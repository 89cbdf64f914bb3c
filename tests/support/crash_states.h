#pragma once
// The states a power cut could leave behind a recorded run. Only a sync makes data
// durable: since a file's last sync, each unit (a 4 KiB page or a 512-byte sector)
// may hold any prefix of the writes that reached it, and the file's length any
// prefix of the lengths it was given; a new name lasts only once its directory was
// synced. The builder replays the events of fault::RecordEvents over the files as
// they were before the run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"

namespace crash {

using Files = std::map<std::string, std::optional<std::vector<uint8_t>>>;  // nullopt: no name

// Paths made absolute, so that the events and the files name them alike.
inline std::string Absolute(const std::string& path) {
  return std::filesystem::absolute(path).lexically_normal().string();
}

// Records every event with absolute paths until the recorder goes.
class Recorder {
 public:
  Recorder() {
    fault::RecordEvents([this](const fault::FileEvent& e) {
      fault::FileEvent copy = e;
      copy.path = Absolute(e.path);
      if (!e.from.empty()) copy.from = Absolute(e.from);
      events.push_back(std::move(copy));
    });
  }
  ~Recorder() { fault::RecordEvents(nullptr); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  std::vector<fault::FileEvent> events;
};

inline Files ReadFiles(const std::vector<std::string>& paths) {
  Files files;
  for (const std::string& p : paths) {
    const std::string path = Absolute(p);
    if (!std::filesystem::exists(path)) {
      files[path] = std::nullopt;
      continue;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;)
      bytes.push_back(static_cast<uint8_t>(c));
    if (f != nullptr) std::fclose(f);
    files[path] = bytes;
  }
  return files;
}

// In place where the file is there, so that it keeps its inode as after a power cut.
inline void WriteFiles(const Files& files) {
  for (const auto& [path, bytes] : files) {
    if (!bytes) {
      std::filesystem::remove(path);
      continue;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) continue;
    if (!bytes->empty()) std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
  }
}

class StateBuilder {
 public:
  // before: every file the test looks at, as it was before the run.
  StateBuilder(Files before, std::vector<fault::FileEvent> events, int64_t unit)
      : before_(std::move(before)), events_(std::move(events)), unit_(unit) {}

  size_t Points() const { return events_.size() + 1; }

  // The number of states a crash right after the first `point` events can leave.
  double Count(size_t point) const {
    const Pending p = PendingAt(point);
    double count = 1;
    for (const auto& [key, pieces] : p.pieces) count *= static_cast<double>(pieces.size() + 1);
    for (const auto& [path, sizes] : p.sizes) count *= static_cast<double>(sizes.size() + 1);
    count *= static_cast<double>(1u << std::min<size_t>(p.names.size(), 30));
    return count;
  }

  // Every state at the point when there are at most `limit`, else `samples` drawn
  // with the seed; each with the point it belongs to. Returns how many were visited.
  size_t ForEach(size_t point, double limit, size_t samples, uint32_t seed,
                 const std::function<void(const Files&)>& visit) const {
    const Pending p = PendingAt(point);
    std::vector<size_t> radix;
    for (const auto& [key, pieces] : p.pieces) radix.push_back(pieces.size() + 1);
    for (const auto& [path, sizes] : p.sizes) radix.push_back(sizes.size() + 1);
    for (size_t i = 0; i < p.names.size(); ++i) radix.push_back(2);
    std::vector<size_t> choice(radix.size(), 0);
    if (Count(point) <= limit) {
      size_t visited = 0;
      while (true) {
        visit(Build(p, choice));
        ++visited;
        size_t i = 0;
        for (; i < radix.size(); ++i) {
          if (++choice[i] < radix[i]) break;
          choice[i] = 0;
        }
        if (i == radix.size()) return visited;
      }
    }
    std::mt19937 random(seed);
    for (size_t s = 0; s < samples; ++s) {
      for (size_t i = 0; i < radix.size(); ++i) choice[i] = random() % radix[i];
      visit(Build(p, choice));
    }
    return samples;
  }

 private:
  struct Piece {
    int64_t offset;
    std::vector<uint8_t> bytes;
  };
  struct File {
    bool exists = false;
    std::vector<uint8_t> bytes;  // durable content, as long as the durable length
  };
  struct Pending {
    std::map<std::string, File> durable;
    std::map<std::pair<std::string, int64_t>, std::vector<Piece>> pieces;  // by unit
    std::map<std::string, std::vector<int64_t>> sizes;
    std::vector<std::pair<std::string, bool>> names;  // a name that may or may not last
  };

  Pending PendingAt(size_t point) const {
    Pending p;
    for (const auto& [path, bytes] : before_) {
      File& f = p.durable[path];
      f.exists = bytes.has_value();
      if (bytes) f.bytes = *bytes;
    }
    auto sync = [&](const std::string& path) {
      File& f = p.durable[path];
      int64_t length = static_cast<int64_t>(f.bytes.size());
      for (int64_t size : p.sizes[path]) length = size;
      std::vector<uint8_t> bytes = f.bytes;
      bytes.resize(static_cast<size_t>(std::max<int64_t>(length, 0)), 0);
      for (auto it = p.pieces.begin(); it != p.pieces.end();) {
        if (it->first.first != path) {
          ++it;
          continue;
        }
        for (const Piece& piece : it->second) Put(bytes, piece);
        it = p.pieces.erase(it);
      }
      bytes.resize(static_cast<size_t>(length), 0);
      f.bytes = std::move(bytes);
      p.sizes.erase(path);
    };
    for (size_t i = 0; i < point && i < events_.size(); ++i) {
      const fault::FileEvent& e = events_[i];
      switch (e.kind) {
        case fault::FileEvent::kWrite: {
          int64_t at = e.offset;
          size_t from = 0;
          while (from < e.bytes.size()) {
            const int64_t unit = at / unit_;
            const size_t n = static_cast<size_t>(std::min<int64_t>(
                (unit + 1) * unit_ - at, static_cast<int64_t>(e.bytes.size() - from)));
            p.pieces[{e.path, unit}].push_back(
                {at,
                 {e.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  e.bytes.begin() + static_cast<std::ptrdiff_t>(from + n)}});
            at += static_cast<int64_t>(n);
            from += n;
          }
          const int64_t end = e.offset + static_cast<int64_t>(e.bytes.size());
          std::vector<int64_t>& sizes = p.sizes[e.path];
          const int64_t current =
              sizes.empty() ? static_cast<int64_t>(p.durable[e.path].bytes.size()) : sizes.back();
          if (end > current) sizes.push_back(end);
          if (sizes.empty()) p.sizes.erase(e.path);
          break;
        }
        case fault::FileEvent::kTruncate:
          p.sizes[e.path].push_back(e.offset);
          break;
        case fault::FileEvent::kSync:
          sync(e.path);
          break;
        case fault::FileEvent::kCreate:
        case fault::FileEvent::kLink:
          p.names.push_back({e.path, true});
          p.durable[e.path].exists = true;
          break;
        case fault::FileEvent::kRename:
        case fault::FileEvent::kRemove:
          break;  // not made by the runs in the table
        case fault::FileEvent::kDirSync:
          std::erase_if(p.names, [&](const auto& name) {
            return std::filesystem::path(name.first).parent_path() == e.path;
          });
          break;
      }
    }
    return p;
  }

  static void Put(std::vector<uint8_t>& bytes, const Piece& piece) {
    const size_t end = static_cast<size_t>(piece.offset) + piece.bytes.size();
    if (bytes.size() < end) bytes.resize(end, 0);
    std::copy(piece.bytes.begin(), piece.bytes.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(piece.offset));
  }

  Files Build(const Pending& p, const std::vector<size_t>& choice) const {
    std::map<std::string, std::vector<uint8_t>> bytes;
    std::map<std::string, int64_t> length;
    for (const auto& [path, f] : p.durable) {
      bytes[path] = f.bytes;
      length[path] = static_cast<int64_t>(f.bytes.size());
    }
    size_t c = 0;
    for (const auto& [key, pieces] : p.pieces) {
      for (size_t k = 0; k < choice[c]; ++k) Put(bytes[key.first], pieces[k]);
      ++c;
    }
    for (const auto& [path, sizes] : p.sizes) {
      if (choice[c] > 0) length[path] = sizes[choice[c] - 1];
      ++c;
    }
    std::map<std::string, bool> gone;
    for (const auto& name : p.names) gone[name.first] = choice[c++] == 0;
    Files out;
    for (const auto& [path, f] : p.durable) {
      if (!f.exists || gone[path]) {
        out[path] = std::nullopt;
        continue;
      }
      std::vector<uint8_t> b = bytes[path];
      b.resize(static_cast<size_t>(length[path]), 0);
      out[path] = std::move(b);
    }
    return out;
  }

  Files before_;
  std::vector<fault::FileEvent> events_;
  int64_t unit_;
};

}  // namespace crash
