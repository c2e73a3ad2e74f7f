// The sheet's pages drawn and written: as a PDF (cairo's PDF surface:
// vector text and symbols, the pictures at their resolution) or as one PNG
// picture of the pages side by side, a grey strip between them. Each
// page holds its panels in reading order, each its header, its picture
// and symbols, then its caption; the first page starts with the title
// and the key.
#pragma once

#include "export/sheet.h"
#include "export/sheet_fonts.h"
#include "export/sheet_layout.h"
#include "export/sheet_symbols.h"

#include <cstdint>
#include <string>
#include <vector>

// What the pages show: the panels and their pictures, rendered (each
// picture's pixels, bottom row first, and its symbols, by panel).
struct SheetContent {
    const PaperSize& paper;
    int dpi; // the pictures' resolution
    PaperColour colour;
    std::vector<SheetPanel> panels;
    std::vector<SheetPicture> pictures; // one a panel
    std::vector<const uint8_t*> pixelsOf;
    std::vector<const PanelSymbols*> symbolsOf;
};

// The sheet at `path`, written whole or not at all; false with a one-line
// error naming the path.
bool writeSheetPdf(const std::string& path, PangoFontMap* fonts, const SheetContent& sheet, std::string& error);
bool writeSheetPng(const std::string& path, PangoFontMap* fonts, const SheetContent& sheet, std::string& error);
