#include "commands/windowcontrols.h"

#include <algorithm>

namespace quorvex {

namespace {

using enum ControlId;
using enum ControlKind;

// Colours in the order of ControlColours: text, background, border, cell, selected cell.
constexpr std::optional<Rgb> none = std::nullopt;

// Front to back. Labels, the image and the shapes never take the focus; their
// places in the focus order are kept as the design gives them. The rows are laid
// out by hand.
// clang-format off
constexpr ControlSpec kControls[] = {
    {ProgressBar1, "ProgressBar1", ProgressBar, "", {}, {240, 4200, 7695, 255}, 10, true, {}, {}, false},
    {Picture3, "Picture3", Container, "", {}, {240, 5520, 7695, 495}, 6, true, {none, kWhite, none, none, none}, {}, false},
    {CmdHelp, "CmdHelp", Button, "&Help Manual", Picture3, {0, 0, 1695, 375}, 13, true, {}, {}, false},
    {cmdEnd, "cmdEnd", Button, "E&xit", Picture3, {6360, 0, 1335, 375}, 7, true, {}, {}, false},
    {CmdConvert2PDF, "CmdConvert2PDF", Button, "Convert &Messages to Mac Mail", {}, {2760, 4680, 2655, 435}, 5,
     false, {}, {}, false},
    {CmdAddFolder, "CmdAddFolder", Button, "Add Folder having EML File(s)...", {}, {2400, 960, 2775, 375}, 2, true, {},
     {}, false},
    {cmdClear1, "cmdClear1", Button, "Clear File(s)...", {}, {6240, 960, 1695, 375}, 1, true, {}, {}, false},
    {cmdAdd, "cmdAdd", Button, "Add EML File(s)...", {}, {240, 960, 1815, 375}, 0, true, {}, {}, false},
    {grdFiles1, "grdFiles1", Grid, "", {}, {240, 1800, 7695, 1575}, 3, true,
     {kBlack, kWhite, none, kLightYellow, kLightGrey}, {}, true},
    {Image1, "Image1", Image, "", {}, {240, 3800, 330, 330}, -1, true, {}, {}, false},
    {LblProgessCurrent, "LblProgessCurrent", Label, "Message 0 (of 0)", {}, {720, 3840, 6255, 255}, 12, true,
     {kBlack, none, none, none, none}, {}, false},
    {Label4, "Label4", Label, "Converting Messages...", {}, {240, 3480, 2535, 255}, 11, true, {}, {}, false},
    {lblCopyright, "lblCopyright", Label, kCopyrightNotice, {}, {240, 480, 6135, 255}, 9, true,
     {kWhite, kNavy, none, none, none}, {}, false},
    {lblTitle, "lblTitle", Label, kWindowCaption, {}, {240, 120, 7695, 375}, 8, true,
     {kWhite, kNavy, none, none, none}, {1425, true}, false},
    // The footer band runs past the right and bottom edges: only its top and left
    // border lines show.
    {Shape1, "Shape1", Shape, "", {}, {0, 5400, 8415, 855}, -1, true, {none, kWhite, kSilver, none, none}, {},
     false},
    {lblCount1, "lblCount1", Label, "0 files", {}, {270, 1560, 7695, 255}, 4, true, {}, {}, false},
    // The header band starts left of the client area and runs past its right edge:
    // only its top and bottom border lines show.
    {Shape2, "Shape2", Shape, "", {}, {-120, 0, 8415, 855}, -1, true, {none, kNavy, kWhite, none, none}, {},
     false},
};
// clang-format on
static_assert(std::size(kControls) == kControlCount);

} // namespace

std::span<const ControlSpec> WindowControls()
{
    return kControls;
}

const ControlSpec &Control(ControlId id)
{
    for (const ControlSpec &control : kControls) {
        if (control.id == id)
            return control;
    }
    return kControls[0]; // every id is in the table (checked by the tests)
}

std::vector<const ControlSpec *> ControlsInTabOrder()
{
    std::vector<const ControlSpec *> ordered;
    for (const ControlSpec &control : kControls) {
        if (control.tabIndex >= 0)
            ordered.push_back(&control);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const ControlSpec *a, const ControlSpec *b) { return a->tabIndex < b->tabIndex; });
    return ordered;
}

std::vector<ControlId> FocusCycle()
{
    std::vector<ControlId> cycle;
    for (const ControlSpec *control : ControlsInTabOrder()) {
        if (control->kind == ControlKind::Button || control->kind == ControlKind::Grid)
            cycle.push_back(control->id);
    }
    return cycle;
}

} // namespace quorvex
