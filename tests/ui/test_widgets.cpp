// Widget helpers: logo colour key and fit, window icon, button variants, cards, option menus, the guard.
#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "core/seams.h"
#include "tests/support/test_env.h"
#include "tests/ui/spoken.h"
#include "tests/ui/ui_support.h"
#include "ui/guard.h"
#include "ui/pages/update_banner.h"
#include "ui/widgets/announcer.h"
#include "ui/widgets/card.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/radio_row.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/sidebar_item.h"
#include "ui/widgets/styled_entry.h"
#include "ui/widgets/themed_check_box.h"
#include "ui/widgets/themed_label.h"
#include "ui/widgets/wrapping_label.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

std::filesystem::path write_picture(const std::filesystem::path& dir, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const auto file = dir / "logo.png";  // lossless, so the key's border values stay exact
    EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
    return file;
}

}  // namespace

TEST(LoadLogo, KeysOnlyPixelsAbove220InEveryChannel) {
    TempDir dir;
    struct Case { QColor color; int alpha; };
    const Case cases[] = {
        {QColor(255, 255, 255), 0},   {QColor(221, 221, 221), 0},
        {QColor(220, 255, 255), 255}, {QColor(255, 220, 255), 255},
        {QColor(255, 255, 220), 255}, {QColor(79, 125, 249), 255},
    };
    for (const Case& c : cases) {
        const auto file = write_picture(dir.path(), QSize(4, 4), c.color);
        auto logo = load_logo_from(file, QSize(224, 56));
        ASSERT_TRUE(logo) << c.color.name().toStdString();
        const QColor got = logo->toImage().pixelColor(1, 1);
        EXPECT_EQ(got.alpha(), c.alpha) << c.color.name().toStdString();
        if (c.alpha == 255) { EXPECT_EQ(got.rgb(), c.color.rgb()); }
    }
}

TEST(LoadLogo, ShrinksToFitAndNeverEnlarges) {
    TempDir dir;
    struct Case { QSize in, out; };
    const Case cases[] = {{{448, 112}, {224, 56}}, {{100, 30}, {100, 30}}, {{512, 512}, {56, 56}}};
    for (const Case& c : cases) {
        auto logo = load_logo_from(write_picture(dir.path(), c.in, Qt::blue), QSize(224, 56));
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->size(), c.out);
    }
}

TEST(LoadLogo, MissingIsSilentAndBadFileWarns) {
    TempDir dir;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_logo_from(dir.path() / "logo.jpg", QSize(224, 56)));
    QWidget window;
    seams::set_assets_dir(dir.path());
    _set_window_icon(&window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(window.property("_icon_image").isValid());

    write_file(dir.path() / "logo.jpg", "not a picture");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_logo_from(dir.path() / "logo.jpg", QSize(224, 56)));
    _set_window_icon(&window);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[warn] Icon load failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("[warn] Window icon failed: "), std::string::npos) << out;
    EXPECT_FALSE(window.property("_icon_image").isValid());
}

TEST(LoadLogo, LooksInAssetsBesideTheProgram) {
    TempDir dir;
    seams::set_assets_dir(dir.path());
    EXPECT_FALSE(_load_logo());
    QImage image(QSize(300, 100), QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString((dir.path() / "logo.jpg").string()), "JPEG"));
    auto logo = _load_logo(QSize(224, 56));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(168, 56));

    QWidget window;
    _set_window_icon(&window);
    EXPECT_EQ(window.property("_icon_image").value<QPixmap>().size(), QSize(64, 64));
    EXPECT_FALSE(window.windowIcon().isNull());
}

namespace {

// Run as a child process at twice the pixel density by the test below (never on its own).
TEST(LoadLogoChild, DISABLED_KeepsThePixelsOfTheScreen) {
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0);
    TempDir dir;
    struct Case {
        QSize in, pixels, shown;
    };
    const Case cases[] = {{{448, 112}, {448, 112}, {224, 56}},
                          {{896, 224}, {448, 112}, {224, 56}},
                          {{300, 100}, {300, 100}, {168, 56}},
                          {{100, 30}, {100, 30}, {100, 30}},
                          {{512, 512}, {112, 112}, {56, 56}}};
    for (const Case& c : cases) {
        auto logo = load_logo_from(write_picture(dir.path(), c.in, Qt::blue), QSize(224, 56));
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->size(), c.pixels) << c.in.width();
        EXPECT_EQ(logo->deviceIndependentSize(), QSizeF(c.shown)) << c.in.width();
    }
}

}  // namespace

// On a screen of twice the density the logo is not first shrunk to the size it is shown at.
TEST(LoadLogo, HighDensityScreenGetsTheSharpPicture) {
    const ChildRun child = run_child_tests("LoadLogoChild.*", {{"QT_SCALE_FACTOR", "2"}});
    ASSERT_TRUE(child.finished) << child.output;
    EXPECT_EQ(child.exit_code, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
}

TEST(StyledButton, VariantsAndThreeLayers) {
    QWidget parent;
    const ButtonLook secondary = button_variant_look("secondary");
    EXPECT_EQ(secondary.fill, Theme::BTN_SECONDARY_BG);
    EXPECT_EQ(secondary.height, Theme::BTN_HEIGHT);
    EXPECT_EQ(secondary.corner_radius, Theme::BTN_CORNER);
    for (const char* other : {"Primary", "danger", ""}) {
        EXPECT_EQ(button_variant_look(other), secondary) << other;
    }
    EXPECT_EQ(button_variant_look("ghost").fill, "transparent");
    EXPECT_EQ(button_variant_look("ghost").hover, Theme::BTN_GHOST_HOVER);

    // The connect dialog's main button: height 40, bold 14, primary colours.
    constexpr FontSpec bold14{Theme::FONT_FAMILY, 14, true};
    auto* connect = _styled_button(&parent, "Connect", "primary", 200, {},
                                   {.font = bold14, .height = 40});
    EXPECT_EQ(connect->height(), 40);
    EXPECT_EQ(connect->width(), 200);
    EXPECT_EQ(connect->look().font, bold14);
    EXPECT_EQ(connect->look().fill, Theme::BTN_PRIMARY_BG);
    EXPECT_EQ(connect->look().hover, Theme::BTN_PRIMARY_HOVER);
    EXPECT_EQ(connect->look().text_color, "#ffffff");

    // A success button with its own fill keeps the variant's hover colour.
    auto* success = _styled_button(&parent, "Set Folder", "success", 120, {}, {.fill = "#123456"});
    EXPECT_EQ(success->look().fill, "#123456");
    EXPECT_EQ(success->look().hover, "#14553a");
    EXPECT_TRUE(success->styleSheet().contains("#123456"));
    EXPECT_TRUE(success->styleSheet().contains("#14553a"));
}

TEST(StyledButton, EightDigitColoursBecomeRgba) {
    EXPECT_EQ(css_color("#ffffff20"), "rgba(255, 255, 255, 32)");
    EXPECT_EQ(css_color("#4f7df9"), "#4f7df9");
    EXPECT_EQ(css_color("transparent"), "transparent");
}

TEST(MakeCard, TitleOnlyWhenGivenAndContentAtTopOtherwise) {
    QWidget panel;
    panel.resize(600, 400);
    auto [plain, plain_content] = _make_card(&panel);
    auto [empty, empty_content] = _make_card(&panel, QString());
    auto [titled, titled_content] = _make_card(&panel, QString("Progress"));
    panel.show();
    QApplication::processEvents();
    for (QFrame* card : {plain, empty}) {
        EXPECT_TRUE(card->findChildren<QLabel*>().isEmpty());
    }
    // Children sit inside the card's 1-pixel border.
    const int border = Theme::CARD_BORDER_WIDTH;
    EXPECT_EQ(plain_content->y(), border);
    EXPECT_EQ(plain_content->x(), border + Theme::CARD_PAD_INNER_X);
    EXPECT_EQ(plain->x(), Theme::CARD_PAD_OUTER);
    EXPECT_EQ(plain->width(), 600 - 2 * Theme::CARD_PAD_OUTER);
    EXPECT_EQ(empty->y(), plain->y() + plain->height() + Theme::SECTION_GAP);
    auto labels = titled->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Progress");
    EXPECT_EQ(labels[0]->y(), border + Theme::CARD_PAD_INNER_Y);
    EXPECT_EQ(titled_content->y(), labels[0]->y() + labels[0]->height() + 4);
}

// Labels carry texts from outside (page names, service errors, the backend's message):
// markup in them is text, drawn as written.
TEST(ThemedLabel, MarkupIsDrawnAsWritten) {
    const QString text = "<b>Update</b> <a href='https://x.example'>now</a> <img src='x.png'>";
    QLabel* label = themed_label(nullptr, text, Theme::FONT_BODY, Theme::TEXT_PRIMARY);
    const int written = QFontMetrics(Theme::FONT_BODY.qfont()).horizontalAdvance(text);
    EXPECT_GE(label->sizeHint().width(), written);
    delete label;
}

// Every line of a wrapped text keeps the label's alignment: it starts at the left edge, sits
// in the middle, or ends at the right edge, whatever its length.
TEST(WrappingLabel, WrappedLinesKeepTheLabelsAlignment) {
    struct Case {
        const char* name;
        Qt::Alignment alignment;
    };
    const Case cases[] = {{"left", Qt::AlignLeft}, {"centre", Qt::AlignCenter}, {"right", Qt::AlignRight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setStyleSheet("background-color: #000000;");
        auto* label =
            new WrappingLabel("Waiting for Facebook authorization... Complete the login in your browser.",
                              "#ffffff", Theme::FONT_BODY, &window);
        label->setAlignment(c.alignment);
        const int width = 150;
        label->setGeometry(10, 10, width, label->heightForWidth(width));
        window.resize(width + 20, label->height() + 20);
        window.show();
        const QImage drawn = window.grab().toImage();
        const QRect inner = label->contentsRect().translated(label->pos());
        const int pitch = label->fontMetrics().height();
        const int lines = inner.height() / pitch;
        ASSERT_GE(lines, 3);
        int shortest = width, longest = 0;
        for (int line = 0; line < lines; ++line) {
            // The ink of the line: its leftmost and rightmost lit pixels.
            int left = inner.right() + 1, right = inner.left() - 1;
            for (int y = inner.top() + line * pitch; y < inner.top() + (line + 1) * pitch; ++y) {
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    if (qGray(drawn.pixel(x, y)) > 100) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            ASSERT_LE(left, right) << line;
            shortest = std::min(shortest, right - left);
            longest = std::max(longest, right - left);
            if (c.alignment & Qt::AlignLeft) EXPECT_NEAR(left, inner.left(), 2) << line;
            if (c.alignment & Qt::AlignRight) EXPECT_NEAR(right, inner.right(), 2) << line;
            if (c.alignment & Qt::AlignHCenter)
                EXPECT_NEAR(left + right, inner.left() + inner.right(), 3) << line;
        }
        EXPECT_GT(longest - shortest, 20);  // lines of different lengths, so that each place differs
    }
}

TEST(StyledEntry, FixedSettings) {
    QWidget parent;
    QLineEdit* entry = _styled_entry(&parent, QString("/tmp"), QString("Choose"), 380);
    EXPECT_EQ(entry->text(), "/tmp");
    EXPECT_EQ(entry->placeholderText(), "Choose");
    EXPECT_EQ(entry->width(), 380);
    EXPECT_EQ(entry->height(), Theme::INPUT_HEIGHT);
    EXPECT_EQ(entry->palette().color(QPalette::PlaceholderText), QColor(Theme::TEXT_TERTIARY));

    // As drawn: the placeholder in TEXT_TERTIARY, entered text in TEXT_PRIMARY.
    auto pixels_of = [](QWidget* w, const char* color) {
        const QImage image = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == QColor(color);
        }
        return n;
    };
    QLineEdit* empty = _styled_entry(&parent, std::nullopt, QString("Auto-saved to Desktop"), 380);
    parent.show();
    QApplication::processEvents();
    EXPECT_GT(pixels_of(empty, Theme::TEXT_TERTIARY), 10);
    EXPECT_EQ(pixels_of(empty, Theme::TEXT_PRIMARY), 0);
    EXPECT_GT(pixels_of(entry, Theme::TEXT_PRIMARY), 10);
}

// Both looks of the option menu show its value: the current entry, however it became current,
// or a text set that is no choice, until an entry is picked.
TEST(OptionMenu, ValueIsTheCurrentEntryOrATextSet) {
    QWidget parent;
    const std::vector<std::pair<const char*, OptionMenu*>> menus = {
        {"posting time", new OptionMenu({"00", "05"}, "00", dropdown_style(), &parent)},
        {"source panel", themed_option_menu(&parent, {"00", "05"}, 180)},
    };
    for (const auto& [what, menu] : menus) {
        EXPECT_EQ(menu->value(), "00") << what;
        menu->set_value("07");
        EXPECT_EQ(menu->value(), "07") << what;
        EXPECT_EQ(menu->currentIndex(), -1) << what;
        menu->setCurrentIndex(1);
        emit menu->activated(1);
        EXPECT_EQ(menu->value(), "05") << what;
        menu->setCurrentText("00");
        EXPECT_EQ(menu->value(), "00") << what;
        menu->clear();
        EXPECT_EQ(menu->value(), "") << what;
        menu->addItems({"Alpha", "Beta"});
        EXPECT_EQ(menu->value(), "Alpha") << what;
    }
}

// A screen reader reads an option menu's purpose and value in its name, which Qt's AT-SPI bridge
// passes on (its value text it does not).
TEST(OptionMenu, NameSaysPurposeAndValue) {
    QWidget parent;
    struct Case {
        const char* purpose;
        QStringList choices;
        const char* value;
        const char* name;
    };
    const Case cases[] = {
        {"Hour", {"10", "11", "12"}, "11", "Hour, 11"},
        {"Minute", {"00", "05"}, "07", "Minute, 07"},  // a value that is none of the choices
        {"Page", {}, "", "Page"},
        {"", {"AM", "PM"}, "PM", "PM"},
    };
    for (const Case& c : cases) {
        auto* menu = new OptionMenu(c.choices, c.value, dropdown_style(), &parent);
        menu->setAccessibleName(c.purpose);
        EXPECT_EQ(atspi_name(menu), c.name);
    }
}

// A value changed by a key or the wheel while the list is closed is spoken, and the focus stays.
// One picked from the open list is not: the screen reader reads the menu, named with its new
// value, as the focus comes back to it.
TEST(OptionMenu, AChangeByAKeyOrTheWheelIsSpoken) {
    QWidget window;
    QStringList hours;
    for (int h = 1; h <= 12; ++h) hours << QString::number(h);
    auto* menu = new OptionMenu(hours, "11", dropdown_style(), &window);
    menu->setAccessibleName("Hour");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    menu->setFocus();
    const auto key = [menu](Qt::Key k) { return [menu, k] { QTest::keyClick(menu, k); }; };
    const auto wheel_down = [menu] {
        const QPointF at = menu->rect().center();
        QWheelEvent wheel(at, menu->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(menu, &wheel);
    };
    const auto from_the_list = [menu] {
        QTest::keyClick(menu, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(menu->view()->isVisible());
        QTest::keyClick(menu->view(), Qt::Key_Down);
        QTest::keyClick(menu->view(), Qt::Key_Return);
        ASSERT_FALSE(menu->view()->isVisible());
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* value;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"Down", key(Qt::Key_Down), "12", {"12"}},
        {"Down at the last", key(Qt::Key_Down), "12", {}},
        {"Home", key(Qt::Key_Home), "1", {"1"}},
        {"wheel", wheel_down, "2", {"2"}},
        {"picked from the list", from_the_list, "3", {}},
        {"set in code", [menu] { menu->set_value("9"); }, "9", {}},
    };
    Spoken spoken;
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(menu->value(), c.value) << c.what;
        EXPECT_EQ(atspi_name(menu), std::string("Hour, ") + c.value) << c.what;
        EXPECT_EQ(spoken.take(), c.said) << c.what;
        EXPECT_TRUE(menu->hasFocus()) << c.what;
    }
}

// A status line shows each text in its colour, and a screen reader speaks it without the focus
// moving: each time one is set, also the same text again, but not an empty one and not while
// the line is not shown (nor later, when it is shown again).
TEST(StatusLine, SpeaksEachTextSetWhileItIsShown) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* line = new ThemedLabel("Ready", Theme::TEXT_SECONDARY, Theme::FONT_BODY, &window);
    line->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    struct Case {
        const char* text;
        const char* color;
        bool shown;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"Settings saved!", Theme::ACCENT_GREEN, true, {"Settings saved!"}},
        {"Settings saved!", Theme::ACCENT_GREEN, true, {"Settings saved!"}},
        {"Days must be a number", Theme::ACCENT_ORANGE, true, {"Days must be a number"}},
        {"", Theme::TEXT_SECONDARY, true, {}},
        {"Done! 3 scheduled.", Theme::ACCENT_GREEN, false, {}},
    };
    Spoken spoken;
    for (const Case& c : cases) {
        line->setVisible(c.shown);
        line->show_status(c.text, c.color);
        EXPECT_EQ(line->text(), c.text);
        EXPECT_EQ(line->color(), c.color);
        EXPECT_EQ(spoken.take(), c.said) << c.text;
        EXPECT_TRUE(field->hasFocus()) << c.text;
    }
    line->show();
    EXPECT_EQ(spoken.take(), std::vector<std::string>{});

    // Each text a notification of its own (a screen reader may read the name late), in a status
    // bar (so spoken without its role's name); they take no room, take no focus and are not left
    // shown: the line is drawn as a plain one.
    auto* announcer = window.findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(announcer);
    EXPECT_TRUE(announcer->size().isEmpty());
    EXPECT_EQ(announcer->focusPolicy(), Qt::NoFocus);
    const QList<QWidget*> notices = announcer->findChildren<QWidget*>();
    QStringList names;
    for (QWidget* notice : notices) {
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(notice);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->role(), QAccessible::Notification);
        ASSERT_TRUE(told->parent());
        EXPECT_EQ(told->parent()->role(), QAccessible::StatusBar);
        names << told->text(QAccessible::Name);
        EXPECT_TRUE(notice->size().isEmpty());
        EXPECT_TRUE(notice->isHidden());
        EXPECT_EQ(notice->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(names, (QStringList{"Settings saved!", "Settings saved!", "Days must be a number"}));
    ThemedLabel plain("Done! 3 scheduled.", Theme::ACCENT_GREEN, Theme::FONT_BODY, &window);
    plain.setGeometry(line->geometry());
    EXPECT_EQ(line->grab().toImage(), plain.grab().toImage());

    // Only the last few are kept.
    for (int i = 0; i < 2 * Announcer::KEPT_NOTICES; ++i)
        line->show_status(QString("Downloading %1").arg(i), Theme::TEXT_PRIMARY);
    EXPECT_EQ(announcer->findChildren<QWidget*>().size(), Announcer::KEPT_NOTICES);
}

TEST(Guard, ExceptionFromAButtonCommandIsReportedAndSwallowed) {
    QWidget parent;
    int runs = 0;
    auto* button = _styled_button(&parent, "Go", "primary", 100, [&] {
        ++runs;
        throw std::runtime_error("boom");
    });
    parent.show();
    testing::internal::CaptureStderr();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, 2);
    EXPECT_NE(err.find("boom"), std::string::npos) << err;
}

TEST(ThemeFonts, MissingFamiliesFallBackToInterAndDejaVuSansMono) {
    struct Case { FontSpec spec; const char* family; };
    const Case cases[] = {{Theme::FONT_BODY, "Inter"},
                          {FontSpec{Theme::FONT_FAMILY, 20, true}, "Inter"},
                          {Theme::FONT_MONO_SM, "DejaVu Sans Mono"}};
    for (const Case& c : cases) {
        const QFont font = c.spec.qfont();
        EXPECT_EQ(font.pixelSize(), c.spec.pixel_size);
        EXPECT_EQ(font.bold(), c.spec.bold);
        const QString resolved = QFontInfo(font).family();
        // Where the original family is installed it wins; otherwise the substitute.
        if (resolved != c.spec.family) { EXPECT_EQ(resolved, c.family); }
    }
    EXPECT_TRUE(Theme::FONT_HEADING_SM.css().contains("font-size: 11px"));
    EXPECT_TRUE(Theme::FONT_HEADING_SM.css().contains("bold"));
}

namespace {

// Luminance contrast of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Keyboard focus draws a 2-pixel ring at the inside of the widget's edge (a check box's box)
// that stands out against the widget's fill and the background around it; without the focus
// the widget is drawn as before it had it.
TEST(FocusRing, ClearOnEveryThemedKindAndNothingWithoutFocus) {
    struct Case {
        const char* kind;
        const char* background;
        std::function<QWidget*(QWidget*)> make;
    };
    const auto check_box = [](bool ticked, CheckBoxLook look = {}) {
        return [ticked, look](QWidget* area) {
            auto* box = new ThemedCheckBox("Save titles as captions", area, look);
            box->setChecked(ticked);
            return box;
        };
    };
    const auto radio = [](bool checked) {
        return [checked](QWidget* area) {
            auto* button = new QRadioButton("Photos", area);
            button->setStyleSheet(radio_button_style());
            button->setChecked(checked);
            return button;
        };
    };
    ButtonLook ghost = button_variant_look("ghost");
    ghost.border_width = 1;
    ghost.border_color = Theme::BORDER_SUBTLE;
    const Case cases[] = {
        {"primary button", Theme::BG_PRIMARY,
         [](QWidget* a) { return _styled_button(a, "Schedule Next Batch", "primary", 180); }},
        {"secondary button", Theme::BG_SURFACE,
         [](QWidget* a) { return _styled_button(a, "Browse", "secondary", 80); }},
        {"success button", Theme::BG_SURFACE,
         [](QWidget* a) { return _styled_button(a, "Import Selected", "success", 140); }},
        {"ghost button with a border", Theme::SIDEBAR_BG,
         [&](QWidget* a) { return new StyledButton("Remove Page", ghost, a); }},
        {"tool or page row", Theme::SIDEBAR_BG,
         [](QWidget* a) { return new StyledButton("Reddit Scraper", sidebar_item_look(false), a); }},
        {"selected page row", Theme::SIDEBAR_BG,
         [](QWidget* a) { return new StyledButton("Cat Corner", sidebar_item_look(true), a); }},
        {"posting-time menu", Theme::BG_SURFACE,
         [](QWidget* a) {
             return new OptionMenu({"11", "12"}, "11", dropdown_style(), a);
         }},
        {"source panel menu", Theme::BG_SURFACE,
         [](QWidget* a) {
             return themed_option_menu(a, {"Top All Time", "Hot"}, 180);
         }},
        {"entry", Theme::BG_SURFACE,
         [](QWidget* a) { return _styled_entry(a, QString("2030-01-01"), std::nullopt, 120); }},
        {"ticked check box", Theme::BG_SURFACE, check_box(true)},
        {"unticked check box", Theme::BG_SURFACE, check_box(false)},
        {"unticked box, border on its edge", Theme::BG_SURFACE,
         check_box(false, {.box = 22, .inset = 1.5, .border_on_edge = true, .snug = false})},
        {"checked radio button", Theme::BG_SURFACE, radio(true)},
        {"unchecked radio button", Theme::BG_SURFACE, radio(false)},
        {"Download on an offered update's banner", Theme::ACCENT_BLUE,
         [](QWidget* a) {
             return new StyledButton("Download", UpdateBanner::download_look(Theme::ACCENT_BLUE), a);
         }},
        {"Download on a required update's banner", Theme::ACCENT_RED,
         [](QWidget* a) {
             return new StyledButton("Download", UpdateBanner::download_look(Theme::ACCENT_RED), a);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        window.setStyleSheet(QStringLiteral("background-color: %1;").arg(c.background));
        window.resize(240, 60);
        QWidget* widget = c.make(&window);
        widget->move(20, 12);
        widget->adjustSize();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The ring's edge: the widget's, or the square of a check box's or radio button's mark.
        QRect edge = widget->geometry();
        if (auto* mark = qobject_cast<QAbstractButton*>(widget); mark && mark->isCheckable()) {
            QStyleOptionButton option;
            option.initFrom(mark);
            const auto element =
                qobject_cast<QCheckBox*>(mark) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
            edge = mark->style()->subElementRect(element, &option, mark).translated(mark->pos());
        }
        widget->clearFocus();  // the window gave it the focus when it became active
        const QSize size = widget->size();
        const QImage before = window.grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(widget->hasFocus());
        const QImage focused = window.grab().toImage();
        widget->clearFocus();
        EXPECT_EQ(window.grab().toImage(), before) << "drawn otherwise after the focus has gone";
        EXPECT_EQ(widget->size(), size);

        // Half-way along each side: the ring's two pixels against the fill 4 pixels further
        // in and the background 2 pixels outside, as drawn without the focus.
        const QPoint mid = edge.center();
        const struct {
            QPoint at, inward;
        } sides[] = {{{edge.left(), mid.y()}, {1, 0}},
                     {{edge.right(), mid.y()}, {-1, 0}},
                     {{mid.x(), edge.top()}, {0, 1}},
                     {{mid.x(), edge.bottom()}, {0, -1}}};
        for (const auto& side : sides) {
            const QColor fill = before.pixelColor(side.at + 4 * side.inward);
            const QColor around = before.pixelColor(side.at - 2 * side.inward);
            for (int k : {0, 1}) {
                const QColor ring = focused.pixelColor(side.at + k * side.inward);
                EXPECT_GE(contrast(ring, fill), 3.0)
                    << ring.name().toStdString() << " on " << fill.name().toStdString();
                EXPECT_GE(contrast(ring, around), 3.0)
                    << ring.name().toStdString() << " by " << around.name().toStdString();
            }
        }
        // The focus draws nothing outside the edge.
        int changed_outside = 0;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                changed_outside += !edge.contains(x, y) && focused.pixel(x, y) != before.pixel(x, y);
            }
        }
        EXPECT_EQ(changed_outside, 0);
    }
}
