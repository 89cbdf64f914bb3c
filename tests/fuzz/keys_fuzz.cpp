// The key decoder fed arbitrary terminal bytes in arbitrary pieces at arbitrary
// times: every key it gives is in the console's form (one byte other than NUL,
// or NUL and a scan code), it never waits without a reason, and once the Esc
// delay has passed everything fed has come out or been dropped.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/keydecoder.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckKey(const std::string& key) {
  Check(key.size() == 1 || key.size() == 2);
  if (key.size() == 1) Check(key[0] != '\0');
  if (key.size() == 2) Check(key[0] == '\0' && key[1] != '\0');
}

void Drain(KeyDecoder& decoder, int64_t now) {
  for (int i = 0; i < 100000; ++i) {
    const std::string key = decoder.Next(now);
    if (key.empty()) return;
    CheckKey(key);
  }
  Check(false);  // a decoder that never runs dry
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  KeyDecoder decoder(input.ConsumeIntegralInRange<int>(0, 200));
  int64_t now = 1000;
  while (input.remaining_bytes() > 0) {
    const std::string bytes =
        input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 24));
    now += input.ConsumeIntegralInRange<int>(0, 250);
    decoder.Feed(bytes, now);
    Drain(decoder, now);
    const int wait = decoder.WaitMs(now);
    Check(wait >= -1 && wait <= 10000);
  }
  now += 20000;
  Drain(decoder, now);
  Check(decoder.WaitMs(now) == -1);
  return 0;
}
