#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvex {

// The one window's controls: what each skin draws and what its tests check the drawn
// window against. Positions and sizes are in twips (1440 to the inch), colours RGB;
// TwipsToPixels is the one rule that turns twips into pixels.

// The controls, by the names the rest of the program knows them by.
enum class ControlId {
    ProgressBar1,
    Picture3,
    CmdHelp,
    cmdEnd,
    CmdConvert2PDF,
    CmdAddFolder,
    cmdClear1,
    cmdAdd,
    grdFiles1,
    Image1,
    LblProgessCurrent,
    Label4,
    lblCopyright,
    lblTitle,
    Shape1,
    lblCount1,
    Shape2,
};
inline constexpr int kControlCount = 17;

enum class ControlKind {
    Button,      // a push button; none is the window's default (Enter) or cancel (Escape) button
    Label,       // one line of text, left-aligned, no border
    Grid,        // the source list: one text column, no header row
    ProgressBar, // horizontal
    Image,       // the tick, at its natural size
    Shape,       // a filled rectangle with a one-pixel border, behind the other controls
    Container,   // holds other controls; takes no focus of its own
};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    constexpr bool operator==(const Rgb &) const = default;
};

inline constexpr Rgb kNavy{0, 0, 128};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kLightYellow{255, 255, 191};
inline constexpr Rgb kLightGrey{224, 224, 224};

// A colour left out is the system's own (button face behind labels, window text).
struct ControlColours {
    std::optional<Rgb> text;
    std::optional<Rgb> background;   // a shape's fill; the grid's area beyond its cells
    std::optional<Rgb> border;       // shapes
    std::optional<Rgb> cell;         // the grid's cells
    std::optional<Rgb> selectedCell; // the grid's current cell
};

// Tahoma, western character set; 8.25 points regular unless the table says otherwise.
struct ControlFont {
    int hundredthsOfPoint = 825;
    bool bold = false;
};
inline constexpr const char *kFontFace = "Tahoma";

struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
};

struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    constexpr bool operator==(const PixelRect &) const = default;
};

struct ControlSpec {
    ControlId id;
    const char *name;
    ControlKind kind;
    const char *caption;             // UTF-8; '&' marks the access key (Alt+letter)
    std::optional<ControlId> parent; // none: the window's client area
    TwipsRect rect;                  // from the parent's top-left corner
    int tabIndex;                    // place in the focus order; -1: none
    bool enabledAtStart;
    ControlColours colours;
    ControlFont font;
    bool gridLines; // the grid draws lines between its cells
};

// The window itself: caption, client area, a frame of fixed size with the minimise
// and close buttons and no maximise button, centred on the screen at start.
inline constexpr const char *kWindowCaption = "Quorvex";
inline constexpr TwipsRect kClientArea{0, 0, 8145, 6015};
inline constexpr bool kWindowHasMinimiseButton = true;
inline constexpr bool kWindowHasMaximiseButton = false;
inline constexpr bool kWindowIsResizable = false;
// The grid's one column, wider than the grid itself (set when the window loads).
inline constexpr int kColumnWidthTwips = 10000;
inline constexpr const char *kCopyrightNotice = "Copyright \u00a9 2026 The Quorvex developers";

// Every control, in stacking order from front to back: a control lies above every
// later one that it overlaps (both header labels above the navy band, the footer's
// container above the footer band).
std::span<const ControlSpec> WindowControls();

const ControlSpec &Control(ControlId id);

// The controls that have a place in the focus order, first to last. The focus order
// is not the screen order: Clear comes before Add Folder, and Help comes last.
std::vector<const ControlSpec *> ControlsInTabOrder();

// The controls the Tab key visits (buttons and the grid), in the focus order; a
// disabled button is skipped when the key is pressed.
std::vector<ControlId> FocusCycle();

// At 96 dots per inch, 15 twips to a pixel, rounded half away from zero.
inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips)
{
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

constexpr PixelRect ToPixels(const TwipsRect &rect)
{
    return {TwipsToPixels(rect.left), TwipsToPixels(rect.top), TwipsToPixels(rect.width), TwipsToPixels(rect.height)};
}

} // namespace quorvex
