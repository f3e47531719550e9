// The window's look: colours, fonts and pixel sizes, read by name wherever a widget is built.
#pragma once

#include <QFont>
#include <QString>
#include <string_view>

namespace larkspire {

// A font: family, size in pixels, bold or normal weight.
struct FontSpec {
    const char* family;
    int pixel_size;
    bool bold = false;

    QFont qfont() const;
    // The same font as style-sheet declarations ("font-family: ...; font-size: ...px; ...").
    QString css() const;

    constexpr bool operator==(const FontSpec& o) const {
        return std::string_view(family) == o.family && pixel_size == o.pixel_size && bold == o.bold;
    }
};

struct Theme {
    // Colours: "#rrggbb", or "transparent" for no fill of its own.
    static constexpr const char* BG_PRIMARY = "#0f0f18";
    static constexpr const char* BG_SURFACE = "#141420";
    static constexpr const char* BG_SURFACE_ALT = "#111118";
    static constexpr const char* BG_HOVER = "#1c1c30";
    static constexpr const char* BG_INPUT = "#0d0d16";
    static constexpr const char* BORDER_SUBTLE = "#1e1e30";
    static constexpr const char* TEXT_PRIMARY = "#f0f0f5";
    static constexpr const char* TEXT_SECONDARY = "#9898b0";
    static constexpr const char* TEXT_TERTIARY = "#5e5e78";
    static constexpr const char* ACCENT_BLUE = "#4f7df9";
    static constexpr const char* ACCENT_GREEN = "#34d399";
    static constexpr const char* ACCENT_GREEN_DIM = "#1a6b4a";
    static constexpr const char* ACCENT_ORANGE = "#fb923c";
    static constexpr const char* ACCENT_RED = "#ef4444";
    static constexpr const char* ACCENT_RED_HOVER = "#dc2626";
    static constexpr const char* BADGE_GREEN_BG = "#0d2818";
    static constexpr const char* BADGE_RED_BG = "#2a0f0f";
    static constexpr const char* SIDEBAR_BG = "#0a0a12";
    static constexpr const char* SIDEBAR_ITEM_HOVER = "#1a1a2a";
    static constexpr const char* SIDEBAR_ITEM_ACTIVE = "#1c1c30";
    static constexpr const char* BTN_PRIMARY_BG = "#4f7df9";
    static constexpr const char* BTN_PRIMARY_HOVER = "#6b93ff";
    static constexpr const char* BTN_SECONDARY_BG = "#1c1c30";
    static constexpr const char* BTN_SECONDARY_HOVER = "#252540";
    static constexpr const char* BTN_GHOST_BG = "transparent";
    static constexpr const char* BTN_GHOST_HOVER = "#1a1a2a";
    static constexpr const char* PROGRESS_BG = "#141420";
    static constexpr const char* PROGRESS_FILL = "#4f7df9";
    // The keyboard focus: a 2-pixel ring at the inside of a widget's edge, light enough to
    // stand out against the accent fills as well as against the dark backgrounds.
    static constexpr const char* FOCUS_RING = "#ffffff";
    static constexpr int FOCUS_RING_WIDTH = 2;
    // The ring on a white fill: dark enough against the fill and the accent colours around it.
    static constexpr const char* FOCUS_RING_ON_WHITE = BG_PRIMARY;

    // Font families and fonts (sizes in pixels).
    static constexpr const char* FONT_FAMILY = "Helvetica Neue";
    static constexpr const char* FONT_FAMILY_MONO = "SF Mono";
    static constexpr FontSpec FONT_HEADING_XL{FONT_FAMILY, 24, true};
    static constexpr FontSpec FONT_HEADING_LG{FONT_FAMILY, 18, true};
    static constexpr FontSpec FONT_HEADING_MD{FONT_FAMILY, 14, true};
    static constexpr FontSpec FONT_HEADING_SM{FONT_FAMILY, 11, true};
    static constexpr FontSpec FONT_BODY{FONT_FAMILY, 13, false};
    static constexpr FontSpec FONT_BODY_SM{FONT_FAMILY, 12, false};
    static constexpr FontSpec FONT_CAPTION{FONT_FAMILY, 11, false};
    static constexpr FontSpec FONT_MONO_SM{FONT_FAMILY_MONO, 11, false};

    // Sizes in pixels.
    static constexpr int SIDEBAR_WIDTH = 220;
    static constexpr int SIDEBAR_PAD_X = 12;
    static constexpr int CARD_PAD_OUTER = 16;
    static constexpr int CARD_PAD_INNER_X = 20;
    static constexpr int CARD_PAD_INNER_Y = 16;
    static constexpr int CARD_CORNER = 12;
    static constexpr int CARD_BORDER_WIDTH = 1;
    static constexpr int SECTION_GAP = 12;
    static constexpr int ELEMENT_GAP = 8;
    static constexpr int INPUT_HEIGHT = 36;
    static constexpr int INPUT_CORNER = 8;
    static constexpr int BTN_HEIGHT = 36;
    static constexpr int BTN_CORNER = 8;
    static constexpr int PROGRESS_HEIGHT = 10;
    static constexpr int PROGRESS_CORNER = 5;
};

// Where "Helvetica Neue" or "SF Mono" is not installed, Qt substitutes Inter and DejaVu Sans
// Mono. Idempotent; FontSpec::qfont() and App call it.
void install_font_substitutions();

// Tooltips in the theme: the body font, the surface fill, the main text colour and the subtle
// border, whatever the widget that they tell about looks like. Once per process; App calls it.
void install_tooltip_look();

}  // namespace larkspire
