/*
 * Turns preview lines into glyph text and the preview's result into an exit status.
 */
#include "report/preview_lines.h"

#include "report/cells.h"

void PreviewLines::Write(std::string_view cp437) {
  line_.clear();
  AppendGlyphs(line_, cp437);
  line_ += '\n';
  out_.Write(line_);
}

std::function<void(std::string_view)> PreviewLines::Sink() {
  // The function holds this object's address, so it must not outlive it.
  return [this](std::string_view cp437) { Write(cp437); };
}

int PreviewLines::Finish(const Status& result) {
  if (result.ok()) return 0;
  (void)out_.Flush();  // its own failure is told at the run's end
  err_.WriteNow("drav2: " + result.failure() + ".\n");
  return 1;
}
