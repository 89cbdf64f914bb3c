/*
 * Builds a complete board directory with a made-up user base, and reads and writes whole files as
 * byte vectors. A user number and a seed start a generator, its draws fill one user record, and
 * the index entry is then copied from that record. Records and entries are gathered in user order
 * into two byte streams, which are written out beside the configuration files. Each user has a
 * generator of its own, so a user's record does not depend on how many users the base holds.
 */
#include "tools/bbsgen/bbsgen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "board/config.h"

namespace {

// A small deterministic generator, so every run makes the same base.
class Rng {
 public:
  // Mixes seed and user number, then steps once, so the state is already non-zero when a caller
  // draws its first value.
  Rng(int n, uint32_t seed) : state_(seed * 2654435761u ^ static_cast<uint32_t>(n) * 40503u) {
    Next();
  }
  // A 32-bit xorshift step. Zero would map to itself for good, so a zero state is replaced by a
  // fixed constant; a non-zero state never becomes zero.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ ? state_ : (state_ = 0x9E3779B9u);
  }
  // Gives 0 to n - 1 and takes one draw whatever n is. n must be above zero, since it is the
  // divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  template <size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& list) {
    return list[Below(N)];
  }

 private:
  uint32_t state_;
};

// Adding or moving an entry in these lists changes which text a seed picks, but not the draws that
// follow, because a pick takes one draw at any list length.
constexpr std::array<std::string_view, 16> kFirst = {
    "John",  "Mary",  "Robert", "Linda", "James", "Susan",   "Michael", "Karen",
    "David", "Nancy", "Thomas", "Carol", "Paul",  "Barbara", "Mark",    "Sandra"};
constexpr std::array<std::string_view, 16> kLast = {
    "Smith",  "Johnson", "Smithers", "Brown",  "Miller", "Davis",     "Wilson", "Moore",
    "Taylor", "Clark",   "Lewis",    "Walker", "Young",  "Hernandez", "King",   "Wright"};
constexpr std::array<std::string_view, 12> kHandles = {
    "Night Owl", "Modem Man", "Sysop Jr", "Byte Rider", "Phreak", "Zapper",
    "Dragon",    "Wizard",    "Ghost",    "Cobra",      "Falcon", "Maverick"};
constexpr std::array<std::string_view, 8> kStreets = {
    "Main St", "Oak Ave", "Elm St", "Park Rd", "Lake Dr", "Hill St", "River Rd", "Maple Ave"};
constexpr std::array<std::string_view, 8> kCities = {"Springfield", "Riverside",  "Fairview",
                                                     "Madison",     "Georgetown", "Salem",
                                                     "Franklin",    "Clinton"};
constexpr std::array<std::string_view, 8> kStates = {"NY", "CA", "TX", "OH",
                                                     "PA", "IL", "WA", "FL"};
constexpr std::array<std::string_view, 6> kProtocols = {"Z", "X", "Y", "K", "G", "1"};

// Kept as text so that leading zeros survive, as in a zip of 00417.
std::string Digits(Rng& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + rng.Below(10));
  return out;
}

// Month, day and year, two digits each: 031592 is 15 March 1992. Days stop at 28 so that they
// exist in every month; six digits and the NUL fit the buffer.
std::string Date(Rng& rng) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", 1 + rng.Below(12), 1 + rng.Below(28),
                90 + rng.Below(6));
  return buf;
}

void Put(UserRecord& rec, const Member& m, std::string_view text) {
  SetText(rec.bytes, m, text);
}
void Put(UserRecord& rec, const Member& m, int64_t value) {
  SetInt(rec.bytes, m, value);
}

// Replaces the file's old contents. A failed open puts the stream in its fail state and turns the
// write into a no-op, so the single test below covers the open too.
bool WriteAll(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::fprintf(stderr, "makebbs: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// A directory that exists already counts as success, so a base can be made again in place. Only
// the last level is created; the parents must be there.
bool MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "makebbs: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

// Users 4, 13, 22, 31 and so on, whatever the seed. The mark goes into the index entry only; the
// user record itself is made like any other.
bool IsGeneratedDeleted(int n, uint32_t) {
  return n % 9 == 4;
}

// The draws come from one sequence, so adding, dropping or moving a draw changes the members
// filled after it in this record, though not other users' records.
UserRecord MakeUser(int n, uint32_t seed) {
  Rng rng(n, seed);
  UserRecord rec;  // members the BBS never wrote stay NUL bytes
  std::string name = std::string(rng.Pick(kFirst)) + " " + std::string(rng.Pick(kLast));
  Put(rec, um::name, name);
  Put(rec, um::handle, std::string(rng.Pick(kHandles)) + " " + std::to_string(n));
  Put(rec, um::address,
      std::to_string(10 + rng.Below(9000)) + " " + std::string(rng.Pick(kStreets)));
  Put(rec, um::city, rng.Pick(kCities));
  Put(rec, um::state, rng.Pick(kStates));
  Put(rec, um::zip, Digits(rng, 5));
  Put(rec, um::ph1, Digits(rng, 3) + "-" + Digits(rng, 3) + "-" + Digits(rng, 4));
  if (rng.Below(3) == 0)
    Put(rec, um::ph2, Digits(rng, 3) + "-" + Digits(rng, 3) + "-" + Digits(rng, 4));
  std::string password;
  // The length, 4 to 8 letters, is drawn once before the loop.
  for (int i = 0, len = 4 + rng.Below(5); i < len; ++i)
    password += static_cast<char>('A' + rng.Below(26));
  Put(rec, um::password, password);

  // Users 3, 10, 17 and so on forward their mail, about half to a user number and the rest to a
  // name; the member not chosen stays NUL.
  if (n % 7 == 3) {
    Put(rec, um::fwd, 1);
    if (rng.Below(2) == 0) {
      Put(rec, um::fwdtonumber, 1 + rng.Below(500));
    } else {
      Put(rec, um::fwdtoname, std::string(rng.Pick(kFirst)) + " " + std::string(rng.Pick(kLast)));
    }
    Put(rec, um::fwdtoaddress, rng.Below(2) ? "HUB" : "1:234/567");
    Put(rec, um::fwdtonet, 1 + rng.Below(3));
  }

  SetReal(rec.bytes, um::ldcost, 0.05f * static_cast<float>(rng.Below(20)));
  SetReal(rec.bytes, um::ldtotal, static_cast<float>(rng.Below(100000)) / 100.0f);
  Put(rec, um::sortfiles, rng.Below(2) ? -1 : 0);
  Put(rec, um::pagelen, 20 + rng.Below(6));
  Put(rec, um::birthmonth, 1 + rng.Below(12));
  Put(rec, um::bday, 1 + rng.Below(28));
  Put(rec, um::byear, 1940 + rng.Below(50));

  // Each letter has a fixed place: with only A and C set, the text is "A C" followed by 23 spaces.
  // The same loop draws bits 0 to 25 of accflags independently of the letters.
  std::string flags(26, ' ');
  int64_t accflags = 0;
  for (int k = 0; k < 26; ++k) {
    if (rng.Below(5) == 0) flags[k] = static_cast<char>('A' + k);
    if (rng.Below(4) == 0) accflags |= int64_t{1} << k;
  }
  if (n % 5 == 0) accflags |= int64_t{1} << 30;  // bits the program must never touch
  Put(rec, um::flags, flags);
  Put(rec, um::accflags, static_cast<int32_t>(static_cast<uint32_t>(accflags)));

  Put(rec, um::security, 10 * (1 + rng.Below(25)));
  Put(rec, um::laston, Date(rng));
  Put(rec, um::timeperday, 30 + 15 * rng.Below(6));
  Put(rec, um::timect, rng.Below(60));
  Put(rec, um::calls, rng.Below(5000));
  Put(rec, um::totaltime, rng.Below(200000));
  Put(rec, um::video, rng.Below(4));
  Put(rec, um::exempt, rng.Below(4) ? 1 : 0);
  Put(rec, um::verifybday, rng.Below(2));
  const Member colors[] = {um::menutxt, um::base,      um::prompt, um::input,
                           um::box,     um::selectbar, um::header};
  for (const Member& m : colors) Put(rec, m, rng.Below(16));

  const Member extras[] = {um::ex1, um::ex2, um::ex3, um::ex4, um::ex5, um::ex6, um::ex7, um::ex8};
  for (const Member& m : extras) Put(rec, m, rng.Below(3) == 0 ? "Extra " + Digits(rng, 3) : "");

  // The literal is split after \x03 because a hex escape takes in every hex digit after it: \x031
  // would be the one character 0x31, and the code 3 would be lost.
  if (rng.Below(2) == 0) {
    // Macros often hold control codes: CR ends a line, code 3 is a colour code on many boards.
    std::string macro =
        "\x03"
        "1Hello from " +
        name +
        "!\r\x03"
        "2Bye\r";
    Put(rec, um::macroa, macro);
  }
  if (rng.Below(4) == 0) Put(rec, um::macrob, "/G\r");

  Put(rec, um::uls, rng.Below(300));
  Put(rec, um::ulk, rng.Below(900000));
  Put(rec, um::dls, rng.Below(3000));
  Put(rec, um::dlk, rng.Below(9000000));
  Put(rec, um::posts, rng.Below(2000));
  Put(rec, um::emails, rng.Below(500));
  Put(rec, um::postsread, rng.Below(20000));
  Put(rec, um::timebank, rng.Below(120));
  Put(rec, um::credits, rng.Below(10000));
  Put(rec, um::comments, rng.Below(3) == 0 ? "Good caller" : "");
  Put(rec, um::protocol, rng.Pick(kProtocols));
  if (rng.Below(2) == 0) Put(rec, um::expdate, Date(rng));
  Put(rec, um::lastcalltime, static_cast<int64_t>(rng.Next() % 86400));
  Put(rec, um::listings, rng.Below(3));
  return rec;
}

// Name and handle are copied as raw bytes, so padding and NULs match the record exactly; the 40
// bytes must fit the members on both sides. A deleted user keeps name and number here, and only
// the handle gives way to the marker.
IndexRecord IndexFor(const UserRecord& rec, int n, bool deleted) {
  IndexRecord entry;
  std::memcpy(entry.bytes.data() + im::name.offset, rec.bytes.data() + um::name.offset, 40);
  if (deleted) {
    SetText(entry.bytes, im::handle, kDeletedMarker);
  } else {
    std::memcpy(entry.bytes.data() + im::handle.offset, rec.bytes.data() + um::handle.offset, 40);
  }
  SetInt(entry.bytes, im::recno, n);
  return entry;
}

// Numbers start at 1, so user n lies at (n - 1) times the record size in each stream. Both must be
// appended in the same pass order to stay in step.
UserBase MakeUserBase(int users, uint32_t seed) {
  UserBase base;
  base.dat.reserve(static_cast<size_t>(users) * kUserRecordSize);
  base.idx.reserve(static_cast<size_t>(users) * kIndexRecordSize);
  for (int n = 1; n <= users; ++n) {
    UserRecord rec = MakeUser(n, seed);
    IndexRecord entry = IndexFor(rec, n, IsGeneratedDeleted(n, seed));
    base.dat.insert(base.dat.end(), rec.bytes.begin(), rec.bytes.end());
    base.idx.insert(base.idx.end(), entry.bytes.begin(), entry.bytes.end());
  }
  return base;
}

// Stops at the first failure and leaves what was written until then. Each directory is made before
// the files that go into it.
bool MakeBbs(const std::string& dir, const BbsOptions& options) {
  if (!MakeDir(dir)) return false;
  std::array<uint8_t, sizeof(SysPaths::bytes)> syspaths;
  // Text here is padded with spaces, so the copy below takes 6 characters without the NUL;
  // MAIN.CFG starts from zero bytes instead.
  syspaths.fill(' ');
  std::memcpy(syspaths.data(), "C:\\BBS", 6);
  SetText(syspaths, cfg::datapath, options.datapath);
  if (!WriteAll(dir + "/SYSPATHS.CFG", syspaths.data(), syspaths.size())) return false;

  std::array<uint8_t, sizeof(MainConfig::bytes)> maincfg{};
  std::memcpy(maincfg.data(), "Demo Board", 10);
  SetInt(maincfg, cfg::defaultsecurity, options.defaultsecurity);
  SetInt(maincfg, cfg::defaulttimeperday, options.defaulttimeperday);
  if (!WriteAll(dir + "/MAIN.CFG", maincfg.data(), maincfg.size())) return false;

  std::string data = dir + "/" + options.datapath;
  // The configuration keeps the path with its backslashes, while the host needs slashes: DATA\SUB
  // becomes DATA/SUB.
  for (char& ch : data)
    if (ch == '\\') ch = '/';
  if (!MakeDir(data)) return false;
  std::string networks = "1,1,VirtualNET\r\n2,1,FidoLink\r\n3,1,RelayNet\r\n";
  if (!WriteAll(data + "/NETWORKS.LST", networks.data(), networks.size())) return false;

  const UserBase base = MakeUserBase(options.users, options.seed);
  if (!WriteAll(data + "/USERFILE.DAT", base.dat.data(), base.dat.size())) return false;
  // Without write_index the base has no index, which makes the program rebuild one at start-up.
  if (options.write_index && !WriteAll(data + "/USERFILE.IDX", base.idx.data(), base.idx.size()))
    return false;
  return true;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  // One read of the whole file as its size says; more only if it grew meanwhile.
  struct stat st {};
  if (fstat(fd, &st) == 0) bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    // A read into no space returns 0 and would look like the end of the file. For 1000 bytes, the
    // first read fills the buffer, it grows to 5096, and the second read returns 0.
    if (got == bytes.size()) bytes.resize(got + 4096);
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    // A read error ends the loop as well, and the bytes read so far are returned.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  // Drops the spare space, or the tail if the file turned out shorter than its size said.
  bytes.resize(got);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteAll(path, bytes.data(), bytes.size());
}
