// The window in one language at a time: under Russian and under English every
// text it shows (labels, buttons, tool tips, the panel, the context menu, the
// About box, the fit box, the message boxes of an update and of a broken
// image, the file dialog's filters and Qt's own file dialog) is of that
// language only. Screenshots of each go to the build folder's "screenshots"
// folder. Also: an NTSC image's logos are fitted to 720 x 480.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/window/logo_dialog.h"
#include "app/window/logo_preview_panel.h"
#include "logo/logos_in_image.h"
#include "platform/qt/qt_file_open_dialog.h"
#include "platform/qt/qt_interface.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"
#include "tools/bitmap_writer.h"

namespace {

const std::filesystem::path SOURCE_DIR = INSIGNIO_SOURCE_DIR;
// A folder with a space in its name, for file names in the reasons the
// window translates.
const std::string NAMED_FOLDER = "/srv/My Logos";
constexpr int ENCODE_TIMEOUT_MS = 240000;
constexpr uint32_t LOGO_ROOM = 0x10000;

// A test card of WIDTH x HEIGHT encoded with PARAMETERS, as a logo an image
// made elsewhere holds.
std::vector<uint8_t> logo_stream(const char* parameters, int width, int height)
{
    TempDir dir;
    write_file_bytes(dir.file("card.ppm"), make_ppm(width, height, test_card(width, height)));
    run_encoder((SOURCE_DIR / "params" / parameters).string(), dir.file("out.m2v").string(), "card", 2000000.0,
                dir.path().string() + "/");
    return read_file_bytes(dir.file("out.m2v"));
}

const std::vector<uint8_t>& pal_stream()
{
    static const std::vector<uint8_t> stream = logo_stream("pal.par", 720, 576);
    return stream;
}

const std::vector<uint8_t>& ntsc_stream()
{
    static const std::vector<uint8_t> stream = logo_stream("ntsc.par", 720, 480);
    return stream;
}

std::vector<uint8_t> image_with_logos(const std::vector<uint8_t>& stream)
{
    std::vector<TestChunk> chunks = standard_chunks();
    for (size_t i : {1, 2, 3}) {
        chunks[i].room = LOGO_ROOM;
        chunks[i].payload = stream;
    }
    return make_image(chunks, "V1.0");
}

// Words of neither language that either may show: the program's and the
// formats' names (RLE that of a bitmap's compression, CMYK a TIFF's colours), the television standards,
// abbreviations the original Russian window has ("SW", "RUS", "P.S."), and the encoder's parameter file's keys
// ("horizontal_size").
const std::regex& AllowedLatin()
{
    static const std::regex allowed(
        "Insignio|RUS|SW|P\\.S\\.|PAL|NTSC|BMP|RLE|CMYK|PNG|JPEG|GIF|TIFF|WebP|MPEG|[a-z]+(?:_[a-z]+)+|"
        // paths without spaces (a caller strips those with spaces it knows),
        // file names and patterns
        "/[^\\s:]*|[\\w.-]*\\*?\\.[A-Za-z0-9]+|\\*|"
        // sizes and hexadecimal numbers
        "[0-9]+ x [0-9]+|0x[0-9A-Fa-f]+");
    return allowed;
}

// What of TEXT belongs to the other language than LANGUAGE: for English any
// Cyrillic letter, for Russian any Latin word but the allowed ones. The
// FOLDER of the files a test made is left out first, so that a path in it
// may hold spaces and the words after it are still checked.
std::string OtherLanguageIn(const QString& text, InterfaceLanguage language, const std::string& folder = {})
{
    if (!folder.empty())
        return OtherLanguageIn(QString(text).remove(QString::fromStdString(folder)), language);
    if (language == InterfaceLanguage::English) {
        for (const QChar c : text)
            if (c.script() == QChar::Script_Cyrillic)
                return text.toStdString();
        return {};
    }
    // A line elided to its label's width may end in the first letters of a
    // word ("BM…" of "BMP"); the whole line is in the label's tool tip.
    static const std::regex elided("[A-Za-z]+…$");
    const std::string whole = std::regex_replace(text.toStdString(), elided, "");
    const std::string rest = std::regex_replace(whole, AllowedLatin(), " ");
    static const std::regex latin("[A-Za-z]+");
    std::smatch word;
    if (std::regex_search(rest, word, latin))
        return word.str() + " in \"" + text.toStdString() + "\"";
    return {};
}

// Every text a person can read in WIDGET and its children: texts, window
// titles, tool tips, menu items, message boxes' texts and buttons, and what
// an empty field shows (the paths fields hold are file names, not words).
QStringList ReadableTexts(const QWidget& widget)
{
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        if (!text.isEmpty())
            texts << QString(text).remove('&');
    };
    add(widget.windowTitle());
    QList<const QWidget*> all{&widget};
    for (const QWidget* child : widget.findChildren<QWidget*>())
        all << child;
    for (const QWidget* w : all) {
        if (!w->isVisibleTo(&widget) && w != &widget)
            continue;
        add(w->toolTip());
        if (auto* label = qobject_cast<const QLabel*>(w))
            add(label->text());
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            add(button->text());
        if (auto* field = qobject_cast<const QLineEdit*>(w))
            add(field->placeholderText());
        if (auto* box = qobject_cast<const QMessageBox*>(w)) {
            add(box->text());
            add(box->informativeText());
        }
        if (auto* menu = qobject_cast<const QMenu*>(w))
            for (const QAction* action : menu->actions())
                add(action->text());
    }
    return texts;
}

struct Language {
    InterfaceLanguage language;
    const char* name;
    const char* success;
    const char* room;
    const char* kept;
};

const Language LANGUAGES[] = {
    {InterfaceLanguage::Russian, "ru", "ГОТОВО!!", "место в образе: 384 байт", "Исходный образ сохранён как "},
    {InterfaceLanguage::English, "en", "DONE!!", "room in the image: 384 bytes", "The original image is kept as "},
};

class WindowLanguage : public testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
    void TearDown() override { EXPECT_EQ(CancelModalActions(), 0) << "a modal action never ran"; }

    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }
    void click(CLogoDlg& dlg, int id) { qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))->click(); }
    void wait_until_idle(CLogoDlg& dlg)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.PreviewPanel().IsBusy(), ENCODE_TIMEOUT_MS);
        QApplication::processEvents();
    }
    // Adds the texts of the modal that opens next to TEXTS, saves its picture
    // as NAME and presses its button labelled PRESS (the first when empty).
    void read_next_modal(const std::string& name, QString press = {})
    {
        OnNextModal([this, name, press](QWidget& modal) {
            texts << ReadableTexts(modal);
            SaveScreenshot(modal, name);
            if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
                icons.push_back(box->icon());
                for (QAbstractButton* button : box->buttons()) {
                    if (press.isEmpty() || button->text() == press) {
                        button->click();
                        return;
                    }
                }
            }
            modal.close();
        });
    }
    // Every text read from the modals is of LANGUAGE only, the test's own
    // file names aside.
    void expect_texts_in(InterfaceLanguage language) const
    {
        for (const QString& text : texts) {
            const std::string other = OtherLanguageIn(text, language, dir.path().string());
            EXPECT_TRUE(other.empty()) << other;
        }
    }

    TempDir dir;
    CQtInterface ui;
    ScriptedFileDialog files;
    QStringList texts;
    std::vector<QMessageBox::Icon> icons;
};

TEST_F(WindowLanguage, EveryTextShownIsOfTheWindowsLanguage)
{
    for (const Language& language : LANGUAGES) {
        SCOPED_TRACE(language.name);
        const ScopedInterfaceLanguage speaking(language.language);
        texts.clear();
        icons.clear();
        const std::string suffix = std::string("_") + language.name;
        CLogoJob job(ui);
        job.m_strImagePath = make_file("fw.abs", image_with_logos(pal_stream()));
        job.m_strImageName = "fw.abs";
        job.m_strBootPath = make_file("boot.bmp", make_bmp24(720, 576, test_card(720, 576)));
        job.m_strBootName = "boot.bmp";
        job.m_strMenuPath = make_file("menu.bmp", make_bmp24(720, 480, test_card(720, 480)));
        job.m_strMenuName = "menu.bmp";
        job.m_strRadioPath = make_file("radio.bmp", make_bmp24(800, 450, test_card(800, 450)));
        job.m_strRadioName = "radio.bmp";
        CLogoDlg dlg(job, ui, files);
        read_next_modal("fit_box" + suffix);
        dlg.OnInitDialog();
        dlg.show();
        wait_until_idle(dlg);
        texts << ReadableTexts(dlg);
        SaveScreenshot(dlg, "logo_dialog" + suffix);
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_DB_NAME))->placeholderText(),
                  QString::fromUtf8(language.room));

        read_next_modal("context_menu" + suffix);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 20), dlg.mapToGlobal(QPoint(200, 20)));
        QApplication::sendEvent(&dlg, &event);
        read_next_modal("about_box" + suffix);
        click(dlg, IDC_BUTTON_ABOUT);

        // The update's success box: the information icon, the title in full.
        read_next_modal("success_box" + suffix);
        click(dlg, IDC_BUTTON_UPDATE);
        ASSERT_FALSE(icons.empty());
        EXPECT_EQ(icons.back(), QMessageBox::Information);
        // It names the copy of the image as it was, which is that image.
        const std::string backup = job.m_strImagePath + "~";
        EXPECT_TRUE(texts.contains(QString::fromUtf8(language.success) + "\n" + QString::fromUtf8(language.kept) +
                                   QString::fromStdString(backup)))
            << texts.join(" | ").toStdString();
        EXPECT_EQ(read_file_bytes(backup), image_with_logos(pal_stream()));

        // A broken image is said at once, in its box and in the panel.
        std::vector<uint8_t> broken = image_with_logos(pal_stream());
        broken[chunk_offset(standard_chunks(), 2) + 200] ^= 0xFF;
        files.answer(make_file("broken.abs", broken));
        read_next_modal("broken_image_box" + suffix);
        click(dlg, IDC_BROWSE_IMAGE);
        EXPECT_EQ(icons.back(), QMessageBox::Warning);
        wait_until_idle(dlg);
        EXPECT_TRUE(dlg.PreviewPanel().ImageProblem()->isVisible());
        EXPECT_TRUE(dlg.PreviewPanel().ImageProblem()->wordWrap());
        texts << ReadableTexts(dlg);
        SaveScreenshot(dlg, "logo_dialog_broken_image" + suffix);

        // The file dialog's filters, and Qt's own file dialog.
        for (int browse : {IDC_BROWSE_IMAGE, IDC_BROWSE_BOOT_LOGO, IDC_BROWSE_BLOCK_DATA, IDC_BROWSE_DEFAULT_DB}) {
            files.filters.clear();
            files.answer(std::nullopt);
            click(dlg, browse);
            ASSERT_EQ(files.filters.size(), 1u);
            texts << QString::fromStdString(QtNameFilters(files.filters.front())).split(";;");
        }
        QFileDialog fileDialog(nullptr, QString(), dir.path().c_str(),
                               QString::fromStdString(QtNameFilters(files.filters.front())));
        fileDialog.setOption(QFileDialog::DontUseNativeDialog);
        fileDialog.show();
        SaveScreenshot(fileDialog, "file_dialog" + suffix);
        for (QAbstractButton* button : fileDialog.findChildren<QPushButton*>())
            texts << button->text().remove('&');
        for (QLabel* label : fileDialog.findChildren<QLabel*>())
            texts << label->text().remove('&');
        fileDialog.close();

        expect_texts_in(language.language);
    }
}

TEST_F(WindowLanguage, TheCheckRecognisesTheOtherLanguage)
{
    EXPECT_NE(OtherLanguageIn(QString::fromUtf8("Сейчас в образе"), InterfaceLanguage::English), "");
    EXPECT_EQ(OtherLanguageIn("65,188 of 65,408 bytes", InterfaceLanguage::English), "");
    EXPECT_NE(OtherLanguageIn(QString::fromUtf8("65,188 of 65,408 байт"), InterfaceLanguage::Russian), "");
    EXPECT_NE(OtherLanguageIn("Default DB", InterfaceLanguage::Russian), "");
    EXPECT_EQ(OtherLanguageIn(QString::fromUtf8("/srv/My Files/fw.abs: блок 3 по смещению 0x7C00 (PAL, *.m2v)"),
                              InterfaceLanguage::Russian, "/srv/My Files"),
              "");
    // English after a path is found, whether a colon follows the path or not.
    EXPECT_NE(OtherLanguageIn("/srv/fw.abs: cannot encode PNG picture", InterfaceLanguage::Russian), "");
    EXPECT_NE(OtherLanguageIn("/srv/fw.abs has no boot logo chunk", InterfaceLanguage::Russian), "");
    EXPECT_NE(OtherLanguageIn(QString::fromUtf8("/srv/My Files/fw.abs изменился"), InterfaceLanguage::Russian), "");
}

// In an image whose logos are NTSC the fit box names 720 x 480 and a picture
// of another size is fitted to it.
TEST_F(WindowLanguage, AnNtscImagesPicturesAreFittedTo720x480)
{
    CLogoJob job(ui);
    CLogoDlg dlg(job, ui, files);
    dlg.OnInitDialog();
    dlg.show();
    const std::string image = make_file("ntsc.abs", image_with_logos(ntsc_stream()));
    files.answer(image);
    click(dlg, IDC_BROWSE_IMAGE);
    wait_until_idle(dlg);
    EXPECT_EQ(dlg.PreviewPanel().RowTitle(LogoKind::Radio)->text().toStdString(), "РАДИО — NTSC 720 × 480");

    files.answer(make_file("wide.bmp", make_bmp24(800, 450, test_card(800, 450))));
    read_next_modal("fit_box_ntsc", QString::fromUtf8("Вписать"));
    click(dlg, IDC_BROWSE_RADIO_LOGO);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(
        "Картинка 800 x 450, а эмблема этого образа 720 x 480 (NTSC).\n"
        "Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям или растянуть?\n"
        "Ответ запомнится до закрытия программы.")))
        << texts.join(" | ").toStdString();
    wait_until_idle(dlg);
    EXPECT_TRUE(dlg.PreviewPanel().RowTitle(LogoKind::Radio)->text().endsWith(QString::fromUtf8("другой размер: вписать")));
    EXPECT_EQ(dlg.PreviewPanel().NewText(LogoKind::Radio)->text().count('\n'), 1);
    EXPECT_FALSE(dlg.PreviewPanel().NewText(LogoKind::Radio)->text().contains(QString::fromUtf8("внимание")));

    read_next_modal("success_box_ntsc");
    click(dlg, IDC_BUTTON_UPDATE);
    const Result<std::array<LogoInImage, 3>> logos = ReadLogosInImage(image);
    ASSERT_TRUE(logos.Ok());
    const Result<YCbCrPicture> radio = DecodeLogo((*logos)[2]);
    ASSERT_TRUE(radio.Ok()) << radio.Error().reason;
    EXPECT_EQ(radio->width, 720);
    EXPECT_EQ(radio->height, 480);
}

// Pictures no reader takes, one of each format, made of their first bytes.
std::vector<uint8_t> bytes_of(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

// A bitmap whose header declares 20000 x 20000 pixels, beyond the readers' limit.
std::vector<uint8_t> huge_bitmap_header()
{
    std::vector<uint8_t> bitmap = make_bmp24(8, 8, flat_picture(8, 8, {1, 2, 3}));
    for (const size_t at : {size_t{18}, size_t{22}}) {
        bitmap[at] = 20000 & 0xFF;
        bitmap[at + 1] = 20000 >> 8;
    }
    return bitmap;
}

// A bitmap of WIDTH x HEIGHT (negative: stored top-down) with BIT_COUNT bits
// per pixel, COMPRESSION as its header names it (1 RLE8, 2 RLE4, 4 JPEG), a
// palette of two colours and PIXELS as its pixel data, which starts at
// DATA_OFFSET (0: right after the palette).
std::vector<uint8_t> bitmap_of(int32_t width, int32_t height, uint16_t bit_count, uint32_t compression,
                               std::vector<uint8_t> pixels, uint32_t data_offset = 0)
{
    constexpr uint32_t HEADERS_AND_PALETTE = 14 + 40 + 2 * 4;
    std::vector<uint8_t> bitmap{'B', 'M'};
    const auto put = [&bitmap](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bitmap.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // The file header: size, two reserved words, the pixels' offset.
    put(HEADERS_AND_PALETTE + static_cast<uint32_t>(pixels.size()), 4);
    put(0, 4);
    put(data_offset != 0 ? data_offset : HEADERS_AND_PALETTE, 4);
    // The 40-byte info header: size, width, height, planes, bits per pixel,
    // compression, pixel data size, pixels per metre across and down,
    // colours used and important.
    for (const uint32_t field : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        put(field, 4);
    put(1, 2);
    put(bit_count, 2);
    for (const uint32_t field : {compression, static_cast<uint32_t>(pixels.size()), 0u, 0u, 2u, 0u})
        put(field, 4);
    // The palette: black and white.
    put(0x00000000, 4);
    put(0x00FFFFFF, 4);
    bitmap.insert(bitmap.end(), pixels.begin(), pixels.end());
    return bitmap;
}

// A picture that cannot be read, or a ready stream that cannot be a logo, as
// the new logo is said in the window's language: in the panel, its tool tip
// and the update's boxes, the reason included; the libraries' own English
// words are not shown in Russian.
TEST_F(WindowLanguage, ALogoFileThatCannotBeUsedIsSaidInTheWindowsLanguage)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"crc.png", bytes_of({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 2,
                              0xD0, 0, 0, 2, 0x40, 8, 2, 0, 0, 0, 1, 2, 3, 4})},
        {"cut.jpg", bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0})},
        {"marker.jpg", bytes_of({0xFF, 0xD8, 0xFF, 0xDB, 0, 2, 0xFF, 0xD9})},
        {"cut.gif", bytes_of({'G', 'I', 'F', '8', '9', 'a', 0xD0, 2, 0x40, 2, 0, 0, 0})},
        {"cut.tif", bytes_of({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0})},
        {"cut.webp", bytes_of({'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 4, 0, 0, 0, 1,
                               2, 3, 4})},
        {"cut.bmp", bytes_of({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0})},
        {"huge.bmp", huge_bitmap_header()},
        {"jpeg_inside.bmp", bitmap_of(4, 2, 24, 4, {0xFF, 0xD8})},
        {"other_compression.bmp", bitmap_of(4, 2, 24, 9, {0, 0})},
        {"rle8_of_4_bits.bmp", bitmap_of(4, 2, 4, 1, {0, 1})},
        {"rle4_top_down.bmp", bitmap_of(4, -2, 4, 2, {0, 1})},
        {"masks_of_8_bits.bmp", bitmap_of(4, 2, 8, 3, {0, 1})},
        {"offset_in_header.bmp", bitmap_of(4, 2, 8, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 20)},
        {"offset_outside.bmp", bitmap_of(4, 2, 8, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 500)},
        {"run_past_row.bmp", bitmap_of(4, 2, 8, 1, {10, 0, 0, 1})},
        {"run_past_last_row.bmp", bitmap_of(4, 1, 8, 1, {0, 0, 4, 1, 0, 1})},
        {"absolute_past_row.bmp", bitmap_of(4, 2, 8, 1, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1})},
        {"absolute_cut.bmp", bitmap_of(4, 2, 8, 1, {0, 4, 1})},
        {"end_of_line_past.bmp", bitmap_of(4, 1, 8, 1, {0, 0, 0, 0, 0, 1})},
        {"delta_cut.bmp", bitmap_of(4, 2, 8, 1, {0, 2, 1})},
        {"delta_past.bmp", bitmap_of(4, 2, 8, 1, {0, 2, 9, 9, 0, 1})},
        {"delta_after_last_row.bmp", bitmap_of(4, 1, 8, 1, {0, 0, 0, 2, 1, 0, 0, 1})},
        {"notes.png", bytes_of({'n', 'o', 't', 'e', 's'})},
        {"junk.m2v", bytes_of({'n', 'o', 't', 'e', 's'})},
        {"cut.m2v", std::vector<uint8_t>(pal_stream().begin(), pal_stream().end() - 4)},
        {"half.m2v", std::vector<uint8_t>(pal_stream().begin(), pal_stream().begin() + pal_stream().size() / 2)},
        {"ntsc.m2v", ntsc_stream()},
        {"big.m2v", stream_bytes(LOGO_ROOM + 100, 3)},
    };
    for (const Language& language : LANGUAGES) {
        const ScopedInterfaceLanguage speaking(language.language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language.name) + " " + c.name);
            texts.clear();
            CLogoJob job(ui);
            job.m_strImagePath = make_file("fw.abs", image_with_logos(pal_stream()));
            job.m_strBootPath = make_file(c.name, c.bytes);
            CLogoDlg dlg(job, ui, files);
            dlg.OnInitDialog();
            dlg.show();
            wait_until_idle(dlg);
            const QLabel* shown = dlg.PreviewPanel().NewText(LogoKind::Boot);
            EXPECT_FALSE(shown->toolTip().isEmpty());
            texts << shown->text() << shown->toolTip();
            if (c.name == std::string("crc.png"))
                SaveScreenshot(dlg, std::string("logo_dialog_unreadable_picture_") + language.name);
            // Each case's box has a picture of its own: name_ru.png, name_en.png.
            const std::string stem = std::filesystem::path(c.name).stem().string() + "_" +
                                     std::filesystem::path(c.name).extension().string().substr(1);
            read_next_modal("unreadable_picture_box_" + stem + "_" + language.name);
            // A stream too large for its room: "size is too big" comes first.
            if (c.name == std::string("big.m2v"))
                read_next_modal(std::string("too_big_box_") + language.name);
            click(dlg, IDC_BUTTON_UPDATE);
            expect_texts_in(language.language);
        }
    }
}

// An update that fails on a data file or on the image says why in the
// window's language: a data file for a chunk the image lacks, a data file
// gone since it was chosen, an image no longer valid.
TEST_F(WindowLanguage, AnUpdateThatFailsSaysWhyInTheWindowsLanguage)
{
    std::vector<TestChunk> no_data_chunks = standard_chunks();
    for (size_t i : {1, 2, 3}) {
        no_data_chunks[i].room = LOGO_ROOM;
        no_data_chunks[i].payload = pal_stream();
    }
    no_data_chunks.erase(no_data_chunks.begin() + 5, no_data_chunks.begin() + 8);
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        int data;  // the data row chosen
        std::function<void()> after_choosing;
    } cases[] = {
        {"no block data chunk", make_image(no_data_chunks, "V1"), IDC_BLOCK_DATA_NAME, {}},
        {"no default language chunk", make_image(no_data_chunks, "V1"), IDC_LANG_NAME, {}},
        {"no default database chunk", make_image(no_data_chunks, "V1"), IDC_DB_NAME, {}},
        {"data file gone", image_with_logos(pal_stream()), IDC_BLOCK_DATA_NAME,
         [this] { std::filesystem::remove(dir.file("data.bin")); }},
        {"image no longer valid", image_with_logos(pal_stream()), IDC_BLOCK_DATA_NAME,
         [this] { write_file_bytes(dir.file("fw.abs"), std::vector<uint8_t>{1, 2, 3}); }},
    };
    for (const Language& language : LANGUAGES) {
        const ScopedInterfaceLanguage speaking(language.language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language.name) + " " + c.what);
            texts.clear();
            icons.clear();
            CLogoJob job(ui);
            job.m_strImagePath = make_file("fw.abs", c.image);
            const std::string data = make_file("data.bin", {1, 2, 3});
            if (c.data == IDC_BLOCK_DATA_NAME)
                job.m_strBlockDataPath = data;
            else if (c.data == IDC_LANG_NAME)
                job.m_strLangPath = data;
            else
                job.m_strDbPath = data;
            CLogoDlg dlg(job, ui, files);
            dlg.OnInitDialog();
            dlg.show();
            wait_until_idle(dlg);
            if (c.after_choosing)
                c.after_choosing();
            read_next_modal(std::string("update_failure_box_") + language.name);
            click(dlg, IDC_BUTTON_UPDATE);
            ASSERT_EQ(icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
            expect_texts_in(language.language);
        }
    }
}

// Reasons the libraries give that no test here makes happen in a window (a
// decoder or the slice check that cannot start, a new image that does not
// read back, a system error, the encoder's parameter file missing), as the
// libraries word them: the window's
// boxes and panel show them in its language, a library's own English detail
// left out.
TEST_F(WindowLanguage, RarerReasonsAreSaidInTheWindowsLanguage)
{
    const char* const reasons[] = {
        "cannot encode PNG picture (libpng: out of memory)",
        "PNG-compressed bitmaps are not supported",
        "16-bit CMYK TIFF pictures are not supported",
        "not enough memory to decode the picture",
        "progressive picture of 9,000 x 9,000 pixels is too large (it is decoded whole: 648,000,000 bytes, at most "
        "480,000,000)",
        "reserved chroma format 0 chroma; a logo must be 4:2:0",
        "a DC-only (D) picture; a logo must be one intra picture",
        "a picture of coding type 7; a logo must be one intra picture",
        "the video decoder could not be started: Cannot allocate memory",
        "the video decoder could not be set up",
        "the video decoder did not finish within 30 seconds",
        "the picture size changes before the first picture is complete",
        "the picture size 4,096 x 16 is not supported",
        "only 4:2:0 pictures are supported",
        "the first picture is not intra coded",
        "the slice check is not installed (neither /usr/lib/insignio/insignio-slice-check nor "
        "/opt/insignio/lib/insignio-slice-check exists)",
        "the slice check could not be started: Permission denied",
        "the slice check could not be started: Too many open files",
        "the slice check did not finish within 30 seconds",
        "the stream is damaged inside its picture (slice 3: invalid mb type in I-frame at 2 3)",
        "not a whole MPEG video stream (it does not end with a sequence end code, and with one it does not decode: "
        "the picture size 4,096 x 16 is not supported)",
        "the encoded stream does not decode: the stream is damaged inside its picture (end mismatch)",
        "the menu chunk's room of 100 bytes cannot hold its 128-byte header",
        "the radio chunk's data_length of 64 bytes ends inside its header",
        "the boot chunk's data_length does not fit its room",
        "the image has no radio logo chunk",
        "the chunk's room runs past the end of the image",
        "the version text is longer than 16 bytes",
        "the image is shorter than a chunk header",
        "the first chunk's room of 40 bytes cannot hold the version text at bytes 32 to 47",
        "the new image did not read back as meant: a byte outside the changed chunks cannot be read",
        "the new image did not read back as meant: a byte outside the changed chunks differs",
        "the new image did not read back as meant: the default database chunk at offset 0x1F000 does not hold exactly "
        "its new payload",
        "the new image did not read back as meant: its chunks lie elsewhere",
        "the new image did not read back as meant: its length differs",
        "the new image did not read back as meant: the bytes after the last chunk cannot be read",
        "the new image did not read back as meant: the bytes after the last chunk differ",
        "the new image is in place, but what the other program wrote cannot be put back: Read-only file system",
        "Is a directory",
        "Not a directory",
        "Input/output error",
        "File too large",
        "Disk quota exceeded",
        "Operation not permitted",
        "unknown error",
        "Couldn't open parameter file /usr/share/insignio/params/pal.par",
        // The checks of the logos written, with the file name as the user
        // gave it in the middle of the sentence.
        "the boot logo written from /srv/My Logos/boot: logo 2.bmp cannot be read back",
        "the menu logo written from menu.m2v does not decode: the stream is damaged inside its picture (end "
        "mismatch)",
        "the radio logo written from /srv/My Logos/radio 576.png decodes to 720 x 480 instead of the picture's 720 x "
        "576",
        // A damaged installed parameter file and its matrices.
        "Invalid parameter file /usr/share/insignio/params/pal.par: line 12",
        "Couldn't open parameter file /srv/My Logos/pal 2.par: not a regular file",
        "Couldn't open quant matrix file intra.mat",
        "Couldn't open quant matrix file /srv/My Logos/intra.mat: not a regular file",
        "invalid value in quant matrix",
        "malloc failed\n",
        "N must be positive",
        "M must be positive",
        "N must be an integer multiple of M",
        // Its values out of range or beyond its profile and level, the file's
        // own keys kept as they are.
        "horizontal_size must be between 1 and 16383",
        "vertical size must be less than 4096 (MPEG-1)",
        "horizontal_size must be a even (4:2:0 / 4:2:2)",
        "vbv_buffer_size must be in range 1..(2^18-1)",
        "aspect_ratio_information must be 1, 2, 3 or 4",
        "color_primaries must be in range 1...2 or 4...7",
        "bit_rate must be less than 104 Mbit/s (MPEG-1)",
        "Simple Profile does not allow B pictures",
        "11 bit DC precision only allowed in High Profile",
        "forward horizontal f_code greater than permitted in specified Level",
        "undefined profile@level combination",
    };
    // File names that a translation keeps as they are; they hold spaces, a
    // colon and numbers. A name inside another comes after it.
    const char* const names[] = {"/srv/My Logos/boot: logo 2.bmp", "menu.m2v", "/srv/My Logos/radio 576.png",
                                 "/usr/share/insignio/params/pal.par", "/srv/My Logos/pal 2.par",
                                 "/srv/My Logos/intra.mat", "intra.mat"};
    for (const Language& language : LANGUAGES) {
        const ScopedInterfaceLanguage speaking(language.language);
        for (const char* reason : reasons) {
            SCOPED_TRACE(std::string(language.name) + " " + reason);
            const QString shown = TranslateMessageText("Messages", reason);
            QString words = shown;
            for (const char* name : names) {
                if (std::string_view(reason).find(name) != std::string_view::npos) {
                    EXPECT_TRUE(shown.contains(QString::fromUtf8(name))) << shown.toStdString();
                    words.remove(QString::fromUtf8(name));
                }
            }
            EXPECT_EQ(OtherLanguageIn(words, language.language), "");
            if (language.language == InterfaceLanguage::English) {
                EXPECT_EQ(shown.toStdString(), reason);
            }
        }
    }
}

// A file name of as many words as a path may hold is kept as it is and the
// sentence around it translated: the name's bounds are sought among the few
// words a sentence has around it, not among every pair of its own words.
TEST_F(WindowLanguage, AFileNameOfManyWordsIsKeptAndTheRestTranslated)
{
    std::string name = "/srv";
    while (name.size() < PATH_MAX - 16)
        name += "/a b";
    name += "/boot.bmp";
    const ScopedInterfaceLanguage speaking(InterfaceLanguage::Russian);
    const QString shown = TranslateMessageText(
        "Messages", "the boot logo written from " + name +
                        " does not decode: the stream is damaged inside its picture (end mismatch)");
    ASSERT_TRUE(shown.contains(QString::fromStdString(name)));
    QString words = shown;
    words.remove(QString::fromStdString(name));
    EXPECT_EQ(OtherLanguageIn(words, InterfaceLanguage::Russian), "");
}

// A box of a logo that does not decode after it was written, in Russian:
// its screenshot is for a person to look at.
TEST_F(WindowLanguage, WrittenLogoThatDoesNotDecodeIsSaidInRussian)
{
    const ScopedInterfaceLanguage speaking(InterfaceLanguage::Russian);
    read_next_modal("written_logo_failure_box_ru");
    ui.FailureBox("Update menu logo fail",
                  Failure{"/srv/fw.abs", "the menu logo written from /srv/My Logos/menu logo.m2v does not decode: the "
                                         "stream is damaged inside its picture (end mismatch)"});
    ASSERT_EQ(icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
    for (const QString& text : texts)
        EXPECT_EQ(OtherLanguageIn(text, InterfaceLanguage::Russian, NAMED_FOLDER), "");
}

}  // namespace
