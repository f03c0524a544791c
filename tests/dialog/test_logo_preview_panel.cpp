// The main dialog's preview panel, driven through the dialog's pickers on the
// offscreen platform: the logos now in the image and the new ones as they
// will be written, the full-size view, the panel after an update, and a slow
// encoder that must not hold up the window. Screenshots go to the build
// folder's "screenshots" folder.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/window/logo_dialog.h"
#include "app/window/logo_preview_panel.h"
#include "encoder/api/encoder.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/event_interface.h"
#include "tests/support/ffmpeg_streams.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path SOURCE_DIR = INSIGNIO_SOURCE_DIR;
// Encoding under the sanitizers takes a while.
constexpr int ENCODE_TIMEOUT_MS = 240000;
constexpr uint32_t LOGO_ROOM = 0x10000;

// A PAL test card encoded once by the encoder's entry, as a logo an image
// made elsewhere may already hold.
const std::vector<uint8_t>& stream_in_image()
{
    static const std::vector<uint8_t> stream = [] {
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(720, 576, test_card(720, 576)));
        run_encoder((SOURCE_DIR / "params" / "pal.par").string(), dir.file("out.m2v").string(), "card", 2000000.0,
                    dir.path().string() + "/");
        return read_file_bytes(dir.file("out.m2v"));
    }();
    return stream;
}

class PreviewPanel : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        std::vector<TestChunk> chunks = standard_chunks();
        for (size_t i : {1, 2, 3})
            chunks[i].room = LOGO_ROOM;
        chunks[1].payload = stream_in_image();  // boot
        chunks[2].payload = stream_in_image();  // menu; the radio logo is no stream
        image = make_file("fw.abs", make_image(chunks, "V1"));
    }
    void TearDown() override { EXPECT_EQ(CancelModalActions(), 0) << "a modal action never ran"; }

    CLogoDlg& dialog()
    {
        if (!dialog_) {
            dialog_.emplace(job, ui, files);
            dialog_->OnInitDialog();
            dialog_->show();
        }
        return *dialog_;
    }
    CLogoPreviewPanel& panel() { return dialog().PreviewPanel(); }
    void pick(int id, const std::string& path)
    {
        files.answer(path);
        qobject_cast<QAbstractButton*>(dialog().GetDlgItem(id))->click();
    }
    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }
    std::string make_bitmap(const std::string& name, int width, int height)
    {
        return make_file(name, make_bmp24(width, height, test_card(width, height)));
    }
    // Lets the workers finish and their results reach the window.
    void wait_until_idle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!panel().IsBusy(), ENCODE_TIMEOUT_MS);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    EventInterface ui;
    ScriptedFileDialog files;
    CLogoJob job{ui};
    TempDir dir;
    std::string image;
    std::optional<CLogoDlg> dialog_;
};

bool shows_picture(const QToolButton* thumbnail)
{
    return thumbnail->isEnabled() && !thumbnail->icon().isNull();
}

std::string text_of(const QLabel* label)
{
    return label->text().toStdString();
}

TEST_F(PreviewPanel, ShowsTheLogosInTheImageAndTheNewOnesAfterChoosingThem)
{
    pick(IDC_BROWSE_IMAGE, image);
    pick(IDC_BROWSE_BOOT_LOGO, make_bitmap("boot.bmp", 720, 576));
    pick(IDC_BROWSE_MENU_LOGO, make_bitmap("menu.bmp", 720, 480));
    wait_until_idle();

    const std::string used_in_image = std::to_string(stream_in_image().size());
    for (LogoKind kind : {LogoKind::Boot, LogoKind::Menu}) {
        SCOPED_TRACE(LogoKindName(kind));
        EXPECT_TRUE(shows_picture(panel().CurrentThumbnail(kind)));
        EXPECT_EQ(text_of(panel().CurrentText(kind)),
                  used_in_image.substr(0, used_in_image.size() - 3) + "," + used_in_image.substr(used_in_image.size() - 3) +
                      " из 65,408 байт");
        EXPECT_TRUE(shows_picture(panel().NewThumbnail(kind)));
        EXPECT_EQ(text_of(panel().RowTitle(kind)), std::string(kind == LogoKind::Boot ? "ЗАГРУЗКА" : "МЕНЮ") +
                                                      " — PAL 720 × 576");
    }
    EXPECT_TRUE(std::regex_match(text_of(panel().NewText(LogoKind::Boot)),
                                 std::regex("[0-9,]+ из 65,408 байт\n[0-9]+ попыт(ка|ки|ок), ПОСШ [0-9]+\\.[0-9] дБ")))
        << text_of(panel().NewText(LogoKind::Boot));
    // A picture of the other standard than the image's logos gets a warning.
    EXPECT_TRUE(std::regex_match(text_of(panel().NewText(LogoKind::Menu)),
                                 std::regex("[0-9,]+ из 65,408 байт\nвнимание: NTSC, образ PAL")))
        << text_of(panel().NewText(LogoKind::Menu));
    EXPECT_TRUE(panel().NewText(LogoKind::Menu)->toolTip().startsWith(
        QString::fromUtf8("Картинка NTSC 720 × 480, а эмблема в образе PAL 720 × 576")));
    EXPECT_FALSE(panel().ImageProblem()->isVisible());
    // No stream in the radio chunk, and no picture chosen for it (a picture of
    // another size first asks how to fit it, which the dialog's own tests cover).
    EXPECT_FALSE(shows_picture(panel().CurrentThumbnail(LogoKind::Radio)));
    EXPECT_EQ(text_of(panel().CurrentText(LogoKind::Radio)), "40 из 65,408 байт\nне декодируется");
    EXPECT_TRUE(panel().CurrentText(LogoKind::Radio)->toolTip().startsWith(QString::fromUtf8("не декодируется: поток")));
    EXPECT_FALSE(shows_picture(panel().NewThumbnail(LogoKind::Radio)));
    // Nothing was shown in a message box: the panel keeps its messages.
    EXPECT_EQ(ui.events, std::vector<std::string>{});
    SaveScreenshot(dialog(), "logo_dialog_previews");
}

TEST_F(PreviewPanel, AThumbnailOpensTheLogoAtFullSize)
{
    pick(IDC_BROWSE_IMAGE, image);
    wait_until_idle();
    bool seen = false;
    OnNextModal([&seen](QWidget& view) {
        seen = true;
        const QList<QLabel*> labels = view.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->pixmap().size(), QSize(768, 576));
        SaveScreenshot(view, "logo_preview_full_size");
        view.close();
    });
    panel().CurrentThumbnail(LogoKind::Boot)->click();
    EXPECT_TRUE(seen);
}

// Before an image is chosen a new logo has no room to be encoded for.
// A new logo whose stream is larger than its chunk's room, a ready stream or
// a picture no attempt brings down far enough, is not shown as one the
// update will write: the panel says that it does not fit, and the update
// then fails.
TEST_F(PreviewPanel, ANewLogoThatDoesNotFitItsChunkSaysSo)
{
    constexpr uint32_t SMALL_ROOM = 4096;
    std::vector<TestChunk> chunks = standard_chunks();
    chunks[1].room = SMALL_ROOM;
    const std::string small = make_file("small.abs", make_image(chunks, "V1"));
    const struct {
        const char* what;
        std::string logo;
    } cases[] = {
        {"ready stream", make_file("boot.m2v", stream_in_image())},
        {"picture", make_bitmap("boot.bmp", 720, 576)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_.reset();
        pick(IDC_BROWSE_IMAGE, small);
        pick(IDC_BROWSE_BOOT_LOGO, c.logo);
        wait_until_idle();
        const std::string text = text_of(panel().NewText(LogoKind::Boot));
        EXPECT_TRUE(std::regex_match(text, std::regex("[0-9,]+ из 3,968 байт\nне помещается в блок"))) << text;
        EXPECT_EQ(panel().NewText(LogoKind::Boot)->toolTip().toStdString().rfind(
                      "Поток больше места в блоке: обновление не пройдёт.", 0),
                  0u)
            << panel().NewText(LogoKind::Boot)->toolTip().toStdString();
        SaveScreenshot(dialog(), std::string("logo_dialog_does_not_fit_") + (c.what[0] == 'r' ? "stream" : "picture"));
        ui.events.clear();
        qobject_cast<QAbstractButton*>(dialog().GetDlgItem(IDC_BUTTON_UPDATE))->click();
        EXPECT_NE(std::find(ui.events.begin(), ui.events.end(), "box: size is too big"), ui.events.end());
    }
}

// Why an image is not valid is shown whole above the rows, also for an image
// of a long name in a folder of a long name: the file's name (its middle
// elided when it is wider than the panel) and the reason; the tool tip
// names the whole path.
TEST_F(PreviewPanel, WhyAnImageOfALongNameIsNotValidIsShownWhole)
{
    const std::string folder =
        dir.file("a_folder_with_a_very_long_name_for_the_service_files_of_many_receivers_and_their_copies").string();
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> broken = read_file_bytes(image);
    broken[chunk_offset(standard_chunks(), 2) + 200] ^= 0xFF;
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"long file name", "the_firmware_image_of_the_receiver_model_XYZ_as_it_came_from_the_service_centre.abs"},
        {"long folder", "broken.abs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + c.name;
        write_file_bytes(path, broken);
        ui.events.clear();
        pick(IDC_BROWSE_IMAGE, path);
        wait_until_idle();
        const QLabel* problem = panel().ImageProblem();
        ASSERT_TRUE(problem->isVisible());
        EXPECT_GE(problem->y(), 0);
        EXPECT_LE(problem->heightForWidth(problem->width()), problem->height()) << problem->text().toStdString();
        EXPECT_TRUE(problem->text().endsWith(QString::fromUtf8("неверная контрольная сумма)")))
            << problem->text().toStdString();
        EXPECT_TRUE(problem->toolTip().startsWith(QString::fromStdString(path + ": ")))
            << problem->toolTip().toStdString();
        EXPECT_EQ(panel().NewThumbnail(LogoKind::Radio)->geometry().bottom() < panel().height(), true);
        SaveScreenshot(dialog(), std::string("logo_dialog_broken_image_long_") + (c.name.size() > 20 ? "name" : "folder"));
    }
}

// The threads' stacks the process holds: its anonymous mappings of the size
// of a new thread's stack, each kept until its thread has ended and been
// joined (then reused for the next thread).
size_t thread_stack_count()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t stack_size = 0;
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        const size_t dash = range.find('-');
        const uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (path.empty() && permissions.rfind("rw", 0) == 0 && end - start == stack_size)
            ++count;
    }
    return count;
}

// Each preview runs on a worker thread; a long session of choices keeps no
// thread (and its stack) for each preview made.
TEST_F(PreviewPanel, ManyChoicesKeepNoThreadForEachPreview)
{
    constexpr int CHOICES = 60;
    const std::string first = make_file("first.m2v", stream_in_image());
    const std::string second = make_file("second.m2v", stream_in_image());
    pick(IDC_BROWSE_IMAGE, image);
    const auto choose = [&](int i) {
        pick(IDC_BROWSE_BOOT_LOGO, i % 2 ? second : first);
        wait_until_idle();
    };
    for (int i = 0; i < 4; ++i)
        choose(i);
    const size_t before = thread_stack_count();
    for (int i = 0; i < CHOICES; ++i)
        choose(i);
    EXPECT_LT(thread_stack_count(), before + CHOICES / 2);
    EXPECT_TRUE(shows_picture(panel().NewThumbnail(LogoKind::Boot)));
}

TEST_F(PreviewPanel, ANewLogoWaitsForTheImage)
{
    pick(IDC_BROWSE_BOOT_LOGO, make_bitmap("boot.bmp", 720, 576));
    EXPECT_EQ(text_of(panel().NewText(LogoKind::Boot)), "выберите образ");
    EXPECT_FALSE(panel().IsBusy());
    pick(IDC_BROWSE_IMAGE, image);
    wait_until_idle();
    EXPECT_TRUE(shows_picture(panel().NewThumbnail(LogoKind::Boot)));
}

// A new logo the image chosen has no chunk for waits for no image: it says
// that the image lacks it, as the row of the logo now in the image does.
TEST_F(PreviewPanel, ANewLogoOfAChunkTheImageLacksSaysSo)
{
    std::vector<TestChunk> chunks = standard_chunks();
    chunks[1].room = LOGO_ROOM;
    chunks.erase(chunks.begin() + 2);  // the menu logo's
    const std::string lacking = make_file("nomenu.abs", make_image(chunks, "V1"));
    pick(IDC_BROWSE_MENU_LOGO, make_bitmap("menu.bmp", 720, 576));
    pick(IDC_BROWSE_IMAGE, lacking);
    EXPECT_EQ(text_of(panel().NewText(LogoKind::Menu)), "читается…");
    wait_until_idle();
    EXPECT_EQ(text_of(panel().CurrentText(LogoKind::Menu)), "в образе нет этой эмблемы");
    EXPECT_EQ(text_of(panel().NewText(LogoKind::Menu)), "в образе нет этой эмблемы");
    EXPECT_FALSE(shows_picture(panel().NewThumbnail(LogoKind::Menu)));
}

// A ready MPEG-1 stream is previewed for an image whose logos are all MPEG-1,
// as the update takes it there, and refused with the reason for an image
// whose logos are MPEG-2.
TEST_F(PreviewPanel, AReadyMpeg1StreamIsPreviewedOnlyForAnImageOfMpeg1Logos)
{
    const std::vector<uint8_t> ready = ffmpeg_stream(dir, "mpeg1video", "720x576", 1);
    const std::string logo = make_file("boot.m2v", ready);
    struct ImageCase {
        const char* logos_codec;
        bool previewed;
    };
    for (const ImageCase& c : {ImageCase{"mpeg1video", true}, ImageCase{"mpeg2video", false}}) {
        SCOPED_TRACE(c.logos_codec);
        std::vector<TestChunk> chunks = standard_chunks();
        for (size_t i : {1, 2, 3}) {
            chunks[i].room = LOGO_ROOM;
            chunks[i].payload = ffmpeg_stream(dir, c.logos_codec, "720x576", 1);
        }
        const std::string logos_image = make_file(std::string(c.logos_codec) + ".abs", make_image(chunks, "V1"));
        pick(IDC_BROWSE_IMAGE, logos_image);
        pick(IDC_BROWSE_BOOT_LOGO, logo);
        wait_until_idle();
        EXPECT_EQ(shows_picture(panel().NewThumbnail(LogoKind::Boot)), c.previewed);
        const std::string text = text_of(panel().NewText(LogoKind::Boot));
        if (c.previewed)
            EXPECT_TRUE(std::regex_match(text, std::regex("[0-9,]+ из 65,408 байт"))) << text;
        else
            EXPECT_EQ(panel().NewText(LogoKind::Boot)->toolTip().toStdString(),
                      "поток MPEG-1, а эмблема должна быть MPEG-2");
    }
}

// An encoder that waits until the test lets it go, then runs as the real
// one, stands in for a slow encoder: meanwhile the window handles its events
// (a timer fires, the About box opens and closes) and shows that it is
// encoding.
TEST_F(PreviewPanel, TheWindowIsNotBlockedWhileANewLogoIsEncoded)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> encoder_runs = 0;
    panel().SetNewLogoPreviewer([released, &encoder_runs](const LogoFileContent& file, uint32_t nStreamRoom,
                                                          const LogoEncodingSettings& settings, bool) {
        LogoEncodingSettings slow = settings;
        slow.encodeAttempt = [released, &encoder_runs](const LogoAttempt& attempt) {
            released.wait();
            ++encoder_runs;
            Result<EncoderSettings> settings = EncoderSettings::from_parameter_file(attempt.parameterFile);
            if (!settings)
                return Result<std::vector<uint8_t>>(settings.Error());
            Result<PictureEncoder> encoder = PictureEncoder::on_picture(*settings, attempt.picture);
            if (!encoder)
                return Result<std::vector<uint8_t>>(encoder.Error());
            return encoder->encode(attempt.bitRate);
        };
        return PreviewNewLogo(file, nStreamRoom, slow);
    });
    pick(IDC_BROWSE_IMAGE, image);
    wait_until_idle();
    pick(IDC_BROWSE_BOOT_LOGO, make_bitmap("boot.bmp", 720, 576));
    EXPECT_EQ(text_of(panel().NewText(LogoKind::Boot)), "кодируется…");

    bool timer_fired = false;
    QTimer::singleShot(10, [&timer_fired] { timer_fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(timer_fired, 5000);
    bool about_seen = false;
    OnNextModal([&about_seen](QWidget& about) {
        about_seen = true;
        about.close();
    });
    qobject_cast<QAbstractButton*>(dialog().GetDlgItem(IDC_BUTTON_ABOUT))->click();
    EXPECT_TRUE(about_seen);
    EXPECT_TRUE(panel().IsBusy());
    EXPECT_FALSE(shows_picture(panel().NewThumbnail(LogoKind::Boot)));
    SaveScreenshot(dialog(), "logo_dialog_encoding");

    EXPECT_EQ(encoder_runs, 0);

    release.set_value();
    wait_until_idle();
    EXPECT_GE(encoder_runs, 1);
    EXPECT_TRUE(shows_picture(panel().NewThumbnail(LogoKind::Boot)));
    EXPECT_TRUE(std::regex_match(text_of(panel().NewText(LogoKind::Boot)),
                                 std::regex("[0-9,]+ из 65,408 байт\n[0-9]+ попыт(ка|ки|ок), ПОСШ [0-9]+\\.[0-9] дБ")))
        << text_of(panel().NewText(LogoKind::Boot));
}

// The new logo is encoded as the update will encode it: a picture of another
// size with the fit mode the box was answered with, and again when the best
// quality box is ticked.
TEST_F(PreviewPanel, NewLogosFollowTheFitModeAndTheBestQualityChoice)
{
    std::mutex mutex;
    std::vector<std::string> made;
    panel().SetNewLogoPreviewer([&](const LogoFileContent& file, uint32_t nStreamRoom,
                                    const LogoEncodingSettings& settings, bool) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            made.push_back(std::filesystem::path(file.path).filename().string() + " fit=" + settings.strFit +
                           " best=" + std::to_string(settings.bBest));
        }
        return PreviewNewLogo(file, nStreamRoom, settings);
    });
    pick(IDC_BROWSE_IMAGE, image);
    wait_until_idle();
    OnNextModal([](QWidget& modal) {
        for (QAbstractButton* button : modal.findChildren<QAbstractButton*>())
            if (button->text() == QString::fromUtf8("Вписать"))
                button->click();
    });
    pick(IDC_BROWSE_BOOT_LOGO, make_bitmap("wide.bmp", 800, 450));
    wait_until_idle();
    EXPECT_TRUE(shows_picture(panel().NewThumbnail(LogoKind::Boot))) << text_of(panel().NewText(LogoKind::Boot));
    EXPECT_TRUE(std::regex_match(text_of(panel().NewText(LogoKind::Boot)),
                                 std::regex("[0-9,]+ из 65,408 байт\n[0-9]+ попыт(ка|ки|ок), ПОСШ [0-9]+\\.[0-9] дБ")))
        << text_of(panel().NewText(LogoKind::Boot));
    SaveScreenshot(dialog(), "logo_dialog_fitted_preview");

    dialog().BestQualityBox().click();
    wait_until_idle();
    EXPECT_TRUE(shows_picture(panel().NewThumbnail(LogoKind::Boot)));
    const std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back(), "wide.bmp fit=letterbox best=1");
    EXPECT_NE(std::find(made.begin(), made.end(), "wide.bmp fit=letterbox best=0"), made.end());
}

// Choosing another picture while the first is still encoded: only the last
// choice is shown.
TEST_F(PreviewPanel, OnlyTheLastChoiceIsShown)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    panel().SetNewLogoPreviewer([released](const LogoFileContent& file, uint32_t nStreamRoom,
                                           const LogoEncodingSettings&, bool) -> Result<LogoPreview> {
        const std::string& path = file.path;
        if (path.ends_with("first.bmp"))
            released.wait();
        LogoPreview preview;
        preview.picture.Allocate(720, 576);
        preview.nStreamBytes = path.ends_with("first.bmp") ? 1 : 2;
        preview.nStreamRoom = nStreamRoom;
        return preview;
    });
    pick(IDC_BROWSE_IMAGE, image);
    wait_until_idle();
    pick(IDC_BROWSE_BOOT_LOGO, make_bitmap("first.bmp", 720, 576));
    pick(IDC_BROWSE_BOOT_LOGO, make_bitmap("second.bmp", 720, 576));
    QTRY_COMPARE_WITH_TIMEOUT(text_of(panel().NewText(LogoKind::Boot)), std::string("2 из 65,408 байт"), 5000);
    release.set_value();
    wait_until_idle();
    EXPECT_EQ(text_of(panel().NewText(LogoKind::Boot)), "2 из 65,408 байт");
}

// After the update the logos now in the image are read again from the
// written image: the boot logo is the new one.
TEST_F(PreviewPanel, AfterTheUpdateTheImageIsDecodedAgain)
{
    pick(IDC_BROWSE_IMAGE, image);
    wait_until_idle();
    const std::string before = text_of(panel().CurrentText(LogoKind::Boot));
    pick(IDC_BROWSE_BOOT_LOGO, make_file("boot.bmp", make_bmp24(720, 576, flat_picture(720, 576, {30, 90, 200}))));
    wait_until_idle();
    const std::string will_be_written = text_of(panel().NewText(LogoKind::Boot));
    qobject_cast<QAbstractButton*>(dialog().GetDlgItem(IDC_BUTTON_UPDATE))->click();
    EXPECT_EQ(ui.events.back(), "box: ГОТОВО!!\nthe original image is kept as " + image + "~");
    wait_until_idle();
    const std::string after = text_of(panel().CurrentText(LogoKind::Boot));
    EXPECT_NE(after, before);
    EXPECT_TRUE(will_be_written.starts_with(after + "\n")) << after << " / " << will_be_written;
    EXPECT_TRUE(shows_picture(panel().CurrentThumbnail(LogoKind::Boot)));
    SaveScreenshot(dialog(), "logo_dialog_after_update");
}

}  // namespace
