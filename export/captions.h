// The lesson's captions as text, for a screen reader or a page of one's
// own: every step with its line, and every phase with its panel label, its
// sentence and the diagram symbols the sheet draws for it (read from the
// folds' motion, so it needs the off-screen GL).
#pragma once

#include "export/export_jobs.h"

#include <string>

// Plain text or Markdown, into settings.output or, when that is empty,
// onto standard output.
bool exportCaptions(bool markdown, const JobSettings& settings, std::string& error);

// The lesson's captions, as exportCaptions writes them; false with the
// reason when the symbols cannot be found.
bool captionsText(bool markdown, std::string& text, std::string& error);
