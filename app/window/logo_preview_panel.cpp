#include "app/window/logo_preview_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <span>

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "firmware/firmware_image.h"
#include "logo/picture_fit.h"
#include "media/display_shape.h"
#include "media/logo_stream_form.h"
#include "platform/qt/qt_translations.h"
#include "media/ycbcr_picture.h"
#include "platform/text.h"

namespace {

constexpr const char* CONTEXT = "CLogoPreviewPanel";

QString Tr(const char* text, int n = -1)
{
    return QCoreApplication::translate(CONTEXT, text, nullptr, n);
}

constexpr const char* HEADER_CURRENT = "Сейчас в образе";
constexpr const char* HEADER_NEW = "Будет записано";
constexpr const char* TEXT_ENCODING = "кодируется…";
constexpr const char* TEXT_READING = "читается…";
constexpr const char* TEXT_CHOOSE_IMAGE = "выберите образ";
constexpr const char* TEXT_NO_CHUNK = "в образе нет этой эмблемы";
constexpr const char* TEXT_BYTES_OF_ROOM = "%1 из %2 байт";
constexpr const char* TEXT_ATTEMPTS = "%n попыток";
constexpr const char* TEXT_PSNR = "ПОСШ %1 дБ";
constexpr const char* TEXT_PSNR_INFINITE = "ПОСШ бесконечно";
constexpr const char* TEXT_LUMA_PSNR = "ПОСШ по яркости %1 дБ";
constexpr const char* TEXT_DOES_NOT_DECODE = "не декодируется";
constexpr const char* TEXT_DOES_NOT_DECODE_BECAUSE = "не декодируется: %1";
constexpr const char* TEXT_OTHER_FORMAT = "внимание: %1, образ %2";
constexpr const char* TEXT_OTHER_FORMAT_DETAILS =
    "Картинка %1, а эмблема в образе %2: приёмник покажет её не так, как задумано.";
constexpr const char* TEXT_FIT_MODE = "другой размер: %1";
constexpr const char* TEXT_DOES_NOT_FIT = "не помещается в блок";
constexpr const char* TEXT_DOES_NOT_FIT_DETAILS = "Поток больше места в блоке: обновление не пройдёт.";

// Room for "65,188 of 65,408 bytes" and "11 attempts, PSNR 36.9 dB" at the
// dialog's font on a screen of 96 dots per inch.
constexpr int TEXT_WIDTH = 170;
// The layout's margins and the space between its columns.
constexpr int PANEL_MARGIN = 6;
constexpr int COLUMN_SPACING = 6;

// The picture at the shape a 4:3 screen shows it, as a QImage (which, unlike
// a pixmap, may be made on a worker thread).
QImage ScreenImage(const YCbCrPicture& picture)
{
    const RgbPicture rgb = ToDisplayAspect(ToRgbPicture(picture));
    const QImage view(rgb.rgb.data(), rgb.width, rgb.height, static_cast<qsizetype>(rgb.RowBytes()),
                      QImage::Format_RGB888);
    // The view only borrows the pixels of rgb, which end with this function; the copy owns its
    // own. The row length is passed above because QImage would otherwise take the rows to be
    // padded to 4 bytes.
    return view.copy();
}

QString BytesOfRoom(uint64_t used, uint64_t room)
{
    return Tr(TEXT_BYTES_OF_ROOM).arg(QString::fromStdString(Thousands(used)), QString::fromStdString(Thousands(room)));
}

// Two short lines under a new logo: "65,188 of 65,408 bytes" and
// "11 attempts, PSNR 36.9 dB" (the luma PSNR; the tool tip says so).
QString ShortSummary(const LogoPreview& preview, const char* psnrText = TEXT_PSNR)
{
    QString text = BytesOfRoom(preview.nStreamBytes, preview.nStreamRoom);
    QStringList rest;
    if (preview.nAttempts > 0)
        rest << Tr(TEXT_ATTEMPTS, preview.nAttempts);
    if (preview.lumaPsnr)
        rest << (std::isinf(*preview.lumaPsnr) ? Tr(TEXT_PSNR_INFINITE)
                                               : Tr(psnrText).arg(QString::number(*preview.lumaPsnr, 'f', 1)));
    if (!rest.isEmpty())
        text += "\n" + rest.join(", ");
    return text;
}

// "PAL" or "NTSC" for a logo picture HEIGHT rows high.
QString StandardName(int height)
{
    return QString::fromLatin1(height == 480 ? "NTSC" : "PAL");
}

// "PAL 720 × 576" or "NTSC 720 × 480" for a logo picture HEIGHT rows high.
QString FormatText(int height)
{
    const bool ntsc = height == 480;
    return QString::fromUtf8(ntsc ? "NTSC 720 × 480" : "PAL 720 × 576");
}

// The fit mode's word of the fit box's buttons.
const char* FitModeWord(const std::string& mode)
{
    if (mode == "crop")
        return "обрезать";
    if (mode == "stretch")
        return "растянуть";
    return "вписать";
}

QString Message(const std::string& text)
{
    return TranslateMessageText("Messages", text);
}

// PICTURE as a thumbnail with as many pixels as the screen draws it with
// (DEVICE_PIXEL_RATIO of them each way for each of the window's), so that a
// scaled window does not blow up a small one.
QPixmap Thumbnail(const QImage& picture, qreal devicePixelRatio)
{
    const QSize size(qRound(CLogoPreviewPanel::THUMBNAIL_WIDTH * devicePixelRatio),
                     qRound(CLogoPreviewPanel::THUMBNAIL_HEIGHT * devicePixelRatio));
    QPixmap thumbnail = QPixmap::fromImage(picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    thumbnail.setDevicePixelRatio(devicePixelRatio);
    return thumbnail;
}

// The widest of TEXTS in FONT, in whole pixels rounded up: elidedText
// measures a text in fractions of a pixel, so that a width rounded to the
// nearest pixel cuts a text that is wider by a fraction.
int WidestOf(const QFont& font, const QStringList& texts)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return static_cast<int>(std::ceil(widest));
}

// A picture at full size in a window of its own.
class CLogoPictureView : public QDialog {
public:
    CLogoPictureView(QWidget* parent, const QImage& picture, const QString& caption) : QDialog(parent)
    {
        setWindowTitle(caption);
        auto* label = new QLabel(this);
        label->setPixmap(QPixmap::fromImage(picture));
        label->setFixedSize(picture.size());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
};

}  // namespace

CLogoPreviewPanel::CLogoPreviewPanel(QWidget* parent) : QWidget(parent), m_pWatcher(new QFileSystemWatcher(this))
{
    connect(m_pWatcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { OnChosenFileChanged(path.toStdString()); });
    m_previewer = [](const LogoFileContent& file, uint32_t nStreamRoom, const LogoEncodingSettings& settings,
                     bool bMpeg1Logos) {
        return IsReadyStreamName(file.path) ? PreviewReadyStream(file, nStreamRoom, bMpeg1Logos)
                                            : PreviewNewLogo(file, nStreamRoom, settings);
    };
    // The lines a thumbnail's text is made for, and the longest row titles
    // (see ShowRowTitle), each whole at the panel's width.
    m_nTextWidth = std::max(TEXT_WIDTH, WidestOf(font(), {BytesOfRoom(65188, 65408),
                                                           Tr(TEXT_ATTEMPTS, 11) + ", " + Tr(TEXT_PSNR).arg("36.9"),
                                                           Tr(TEXT_OTHER_FORMAT).arg("NTSC", "PAL")}));
    QStringList titles;
    for (LogoKind kind : ALL_LOGO_KINDS)
        for (int height : {PAL_LOGO_FRAME.height, NTSC_LOGO_FRAME.height})
            for (const char* mode : {"letterbox", "crop", "stretch"})
                titles << Tr(LogoKindTitle(kind)) + " — " + FormatText(height) + ", " +
                              Tr(TEXT_FIT_MODE).arg(Tr(FitModeWord(mode)));
    m_nWidth = std::max(PANEL_WIDTH, 2 * PANEL_MARGIN + std::max(2 * m_nTextWidth + COLUMN_SPACING, WidestOf(font(), titles)));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(PANEL_MARGIN, PANEL_MARGIN, PANEL_MARGIN, PANEL_MARGIN);
    grid->setHorizontalSpacing(COLUMN_SPACING);
    grid->setVerticalSpacing(2);
    // The reason an image is not valid, wrapped over the panel's width.
    m_pImageProblem = new QLabel(this);
    m_pImageProblem->setTextFormat(Qt::PlainText);
    m_pImageProblem->setWordWrap(true);
    m_pImageProblem->hide();
    grid->addWidget(m_pImageProblem, 0, 0, 1, 2);
    grid->addWidget(new QLabel(Tr(HEADER_CURRENT), this), 1, 0);
    grid->addWidget(new QLabel(Tr(HEADER_NEW), this), 1, 1);
    int gridRow = 2;
    for (LogoKind kind : ALL_LOGO_KINDS) {
        BuildRow(kind, gridRow);
        gridRow += 3;
    }
    grid->setRowStretch(gridRow, 1);
}

CLogoPreviewPanel::~CLogoPreviewPanel()
{
    // Workers post to this object, so they must end before its members go; a std::thread still
    // joinable when destroyed would also end the program. The wait lasts until the work under way
    // is done. Results still queued for the panel are discarded by Qt along with it.
    for (std::thread& worker : m_workers)
        worker.join();
}

void CLogoPreviewPanel::BuildRow(LogoKind kind, int gridRow)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    Row& row = RowOf(kind);
    row.title = new QLabel(Tr(LogoKindTitle(kind)), this);
    row.title->setTextFormat(Qt::PlainText);
    grid->addWidget(row.title, gridRow, 0, 1, 2);
    const auto thumbnail = [this](Shown Row::*shown, LogoKind k) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIconSize(QSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
        button->setFixedSize(THUMBNAIL_WIDTH + 6, THUMBNAIL_HEIGHT + 6);
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, shown, k] { OpenFullSizeView(RowOf(k).*shown); });
        return button;
    };
    const auto text = [this] {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFixedSize(m_nTextWidth, 2 * label->fontMetrics().lineSpacing() + 2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    row.current = thumbnail(&Row::currentShown, kind);
    row.next = thumbnail(&Row::nextShown, kind);
    row.currentText = text();
    row.nextText = text();
    grid->addWidget(row.current, gridRow + 1, 0);
    grid->addWidget(row.next, gridRow + 1, 1);
    grid->addWidget(row.currentText, gridRow + 2, 0);
    grid->addWidget(row.nextText, gridRow + 2, 1);
}

void CLogoPreviewPanel::SetNewLogoPreviewer(NewLogoPreviewer previewer)
{
    m_previewer = std::move(previewer);
}

void CLogoPreviewPanel::SetEncodingSettings(LogoEncodingSettings settings)
{
    // Compared before the move overwrites the old settings. The new ones are stored even when the
    // choices are equal, but the logos are made again just for a changed choice.
    const bool changed = !settings.SameChoices(m_settings);
    m_settings = std::move(settings);
    if (!changed)
        return;
    for (LogoKind kind : ALL_LOGO_KINDS) {
        if (!RowOf(kind).strNewPath.empty())
            MakeNewLogo(kind);
    }
}

QToolButton* CLogoPreviewPanel::CurrentThumbnail(LogoKind kind) const
{
    return RowOf(kind).current;
}

QToolButton* CLogoPreviewPanel::NewThumbnail(LogoKind kind) const
{
    return RowOf(kind).next;
}

QLabel* CLogoPreviewPanel::CurrentText(LogoKind kind) const
{
    return RowOf(kind).currentText;
}

QLabel* CLogoPreviewPanel::NewText(LogoKind kind) const
{
    return RowOf(kind).nextText;
}

bool CLogoPreviewPanel::IsBusy() const
{
    return m_nRunning > 0;
}

// A worker's result arrives as a posted event, which wakes the wait.
void CLogoPreviewPanel::WaitUntilIdle()
{
    while (IsBusy())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

// The work counts as running until what it hands back has been done on the
// window's thread, so that IsBusy also covers work started from there.
// A worker is joined once its result has been handled (it ends right after
// handing it over), so that a long session keeps no thread's stack for each
// preview it made.
void CLogoPreviewPanel::RunInBackground(std::function<std::function<void()>()> work)
{
    ++m_nRunning;
    const auto worker = m_workers.emplace(m_workers.end());
    *worker = std::thread([this, worker, work = std::move(work)] {
        QMetaObject::invokeMethod(
            this,
            [this, worker, deliver = work()] {
                deliver();
                --m_nRunning;
                worker->join();
                m_workers.erase(worker);
            },
            Qt::QueuedConnection);
    });
}

void CLogoPreviewPanel::ShowPicture(QToolButton* button, QLabel* text, Shown& target, Shown shown)
{
    target = std::move(shown);
    const bool hasPicture = !target.picture.isNull();
    button->setIcon(hasPicture ? QIcon(Thumbnail(target.picture, button->devicePixelRatioF())) : QIcon());
    button->setEnabled(hasPicture);
    button->setToolTip(hasPicture ? target.caption : QString());
    text->setText(text->fontMetrics().elidedText(target.text.section('\n', 0, 0), Qt::ElideRight, m_nTextWidth) +
                  (target.text.contains('\n')
                       ? "\n" + text->fontMetrics().elidedText(target.text.section('\n', 1), Qt::ElideRight, m_nTextWidth)
                       : QString()));
    text->setToolTip(target.details.isEmpty() ? target.text : target.details);
}

void CLogoPreviewPanel::OpenFullSizeView(const Shown& shown)
{
    if (shown.picture.isNull())
        return;
    // The view makes its own pixmap and title while it is built. exec() then runs events, and a
    // delivery during that time may replace what shown refers to.
    CLogoPictureView view(this, shown.picture, shown.caption);
    view.exec();
}

void CLogoPreviewPanel::ShowImageLogos(const std::string& path)
{
    const int generation = ++m_nImageGeneration;
    m_streamRooms = {};
    m_frameHeights = {};
    m_bMpeg1Logos = false;
    m_imageLogos = path.empty() ? ImageLogos::None : ImageLogos::Reading;
    m_pImageProblem->hide();
    for (LogoKind kind : ALL_LOGO_KINDS) {
        Row& row = RowOf(kind);
        ShowPicture(row.current, row.currentText, row.currentShown,
                    {QImage(), path.empty() ? QString() : Tr(TEXT_READING), QString(), QString()});
        ShowRowTitle(kind);
        MakeNewLogo(kind);
    }
    if (path.empty())
        return;
    RunInBackground([this, path, generation] {
        struct Decoded {
            Shown shown;
            std::optional<uint32_t> room;
            std::optional<int> height;
        };
        std::array<Decoded, 3> decoded;
        bool mpeg1Logos = false;
        // The scan says precisely where an image is broken.
        CFirmwareImage image;
        const Result<int> scanned = image.ScanFile(path);
        const Result<std::array<LogoInImage, 3>> logos =
            scanned ? ReadLogosInImage(path) : Result<std::array<LogoInImage, 3>>(scanned.Error());
        QString problemPath;
        QString problemReason;
        if (!logos) {
            problemPath = QFile::decodeName(logos.Error().path.c_str());
            problemReason = Message(logos.Error().reason);
        }
        if (logos) {
            std::vector<std::span<const uint8_t>> streams;
            for (const LogoInImage& logo : *logos)
                if (logo.bPresent)
                    streams.emplace_back(logo.stream);
            mpeg1Logos = AreMpeg1Logos(streams);
        }
        for (std::size_t i = 0; logos && i < decoded.size(); ++i) {
            const LogoInImage& logo = (*logos)[i];
            if (!logo.bPresent) {
                decoded[i].shown.text = Tr(TEXT_NO_CHUNK);
                continue;
            }
            decoded[i].room = logo.nStreamRoom;
            const QString used = BytesOfRoom(logo.stream.size(), logo.nStreamRoom);
            const Result<YCbCrPicture> picture = DecodeLogo(logo);
            if (!picture) {
                decoded[i].shown.text = used + "\n" + Tr(TEXT_DOES_NOT_DECODE);
                decoded[i].shown.details = Tr(TEXT_DOES_NOT_DECODE_BECAUSE).arg(Message(picture.Error().reason));
                continue;
            }
            decoded[i].height = picture->height;
            decoded[i].shown = {ScreenImage(*picture), used, QString(),
                                Tr(LogoKindTitle(logo.kind)) + " — " + Tr(HEADER_CURRENT)};
        }
        // A logo that does not decode is taken to have the frame of the others.
        std::optional<int> imageHeight;
        for (const Decoded& d : decoded)
            if (d.height && !imageHeight)
                imageHeight = d.height;
        for (Decoded& d : decoded)
            if (d.room && !d.height)
                d.height = imageHeight;
        const bool read = logos.Ok();
        return [this, generation, decoded = std::move(decoded), problemPath, problemReason, mpeg1Logos, read]() mutable {
            if (generation != m_nImageGeneration)
                return;
            m_bMpeg1Logos = mpeg1Logos;
            m_imageLogos = read ? ImageLogos::Read : ImageLogos::None;
            ShowImageProblem(problemPath, problemReason);
            for (LogoKind kind : ALL_LOGO_KINDS) {
                Row& row = RowOf(kind);
                Decoded& d = decoded[static_cast<std::size_t>(kind)];
                ShowPicture(row.current, row.currentText, row.currentShown, std::move(d.shown));
                m_streamRooms[static_cast<std::size_t>(kind)] = d.room;
                m_frameHeights[static_cast<std::size_t>(kind)] = d.height;
                ShowRowTitle(kind);
                MakeNewLogo(kind);
            }
        };
    });
}

// The folder is in the image's field: the label names the file alone, its
// middle elided to the label's width, so that a long name leaves room for
// the reason and the rows below.
void CLogoPreviewPanel::ShowImageProblem(const QString& path, const QString& reason)
{
    const QString name = path.section('/', -1);
    // The label spans the panel; while hidden it has no width of its own yet.
    const QMargins margins = layout()->contentsMargins();
    const int width = m_nWidth - margins.left() - margins.right();
    const QString shownName = m_pImageProblem->fontMetrics().elidedText(name, Qt::ElideMiddle, width);
    m_pImageProblem->setText(name.isEmpty() ? reason : shownName + ": " + reason);
    m_pImageProblem->setToolTip(path.isEmpty() ? reason : path + ": " + reason);
    m_pImageProblem->setVisible(!reason.isEmpty());
}

// "ЗАГРУЗКА — PAL 720 × 576", and the fit mode for pictures of other sizes
// once a new logo is chosen.
void CLogoPreviewPanel::ShowRowTitle(LogoKind kind)
{
    Row& row = RowOf(kind);
    QString title = Tr(LogoKindTitle(kind));
    if (const std::optional<int> height = m_frameHeights[static_cast<std::size_t>(kind)])
        title += " — " + FormatText(*height);
    if (!row.strNewPath.empty() && !m_settings.strFit.empty())
        title += ", " + Tr(TEXT_FIT_MODE).arg(Tr(FitModeWord(m_settings.strFit)));
    row.title->setText(title);
}

void CLogoPreviewPanel::ShowNewLogo(LogoKind kind, const std::string& path)
{
    RowOf(kind).strNewPath = path;
    WatchChosenFiles();
    MakeNewLogo(kind);
}

std::vector<LogoKind> CLogoPreviewPanel::RedoChangedNewLogos()
{
    std::vector<LogoKind> redone;
    for (LogoKind kind : ALL_LOGO_KINDS) {
        const Row& row = RowOf(kind);
        if (!row.strNewPath.empty() && StateOfPath(row.strNewPath) != row.newStamp) {
            MakeNewLogo(kind);
            redone.push_back(kind);
        }
    }
    return redone;
}

// The watcher's paths are the file names: a file an editor replaces is a new
// file under the same name, which the watcher drops and is given again.
void CLogoPreviewPanel::WatchChosenFiles()
{
    QStringList wanted;
    for (const Row& row : m_rows) {
        if (!row.strNewPath.empty())
            wanted << QString::fromStdString(row.strNewPath);
    }
    wanted.removeDuplicates();
    for (const QString& watched : m_pWatcher->files()) {
        if (!wanted.contains(watched))
            m_pWatcher->removePath(watched);
    }
    for (const QString& path : wanted) {
        if (!m_pWatcher->files().contains(path) && StateOfPath(path.toStdString()))
            m_pWatcher->addPath(path);
    }
}

void CLogoPreviewPanel::OnChosenFileChanged(const std::string& path)
{
    WatchChosenFiles();
    for (LogoKind kind : ALL_LOGO_KINDS) {
        const Row& row = RowOf(kind);
        if (row.strNewPath == path && StateOfPath(path) != row.newStamp)
            MakeNewLogo(kind);
    }
}

// The new logo needs the room of the image's chunk: without it there is
// nothing to encode for, until an image is chosen and read, or at all in an
// image that lacks the chunk.
void CLogoPreviewPanel::MakeNewLogo(LogoKind kind)
{
    Row& row = RowOf(kind);
    const int generation = ++row.nNewGeneration;
    row.newStamp = row.strNewPath.empty() ? FileStamp{} : StateOfPath(row.strNewPath);
    row.shownFile.reset();
    const std::optional<uint32_t> room = m_streamRooms[static_cast<std::size_t>(kind)];
    QString status;
    if (!row.strNewPath.empty())
        status = Tr(room ? TEXT_ENCODING : WaitingText());
    ShowPicture(row.next, row.nextText, row.nextShown, {QImage(), status, QString(), QString()});
    if (row.strNewPath.empty() || !room)
        return;
    ShowRowTitle(kind);
    RunInBackground([this, kind, generation, path = row.strNewPath, stamp = row.newStamp, room = *room,
                     previewer = m_previewer, settings = m_settings, mpeg1Logos = m_bMpeg1Logos,
                     frameHeight = m_frameHeights[static_cast<std::size_t>(kind)]] {
        Shown shown;
        const SharedLogoFile file = ReadLogoFile(path);
        const Result<LogoPreview> preview = previewer(*file, room, settings, mpeg1Logos);
        // Written while it was read: what was read is neither the old file
        // nor the new one, and the preview is made again.
        if (StateOfPath(path) != stamp) {
            return std::function<void()>([this, kind, generation] {
                if (generation == RowOf(kind).nNewGeneration)
                    MakeNewLogo(kind);
            });
        }
        if (preview) {
            shown = {ScreenImage(preview->picture), ShortSummary(*preview),
                     ShortSummary(*preview, TEXT_LUMA_PSNR).replace('\n', ", "),
                     Tr(LogoKindTitle(kind)) + " — " + Tr(HEADER_NEW)};
            if (preview->nStreamBytes > preview->nStreamRoom) {
                // The update would refuse it: it is no logo that will be written.
                shown.text = shown.text.section('\n', 0, 0) + "\n" + Tr(TEXT_DOES_NOT_FIT);
                shown.details = Tr(TEXT_DOES_NOT_FIT_DETAILS) + "\n" + shown.details;
            } else if (frameHeight && preview->picture.height != *frameHeight) {
                // A picture of the other standard than the chunk's logo.
                shown.text = shown.text.section('\n', 0, 0) + "\n" +
                             Tr(TEXT_OTHER_FORMAT)
                                 .arg(StandardName(preview->picture.height), StandardName(*frameHeight));
                shown.details = Tr(TEXT_OTHER_FORMAT_DETAILS)
                                    .arg(FormatText(preview->picture.height), FormatText(*frameHeight)) +
                                "\n" + shown.details;
            }
        } else {
            shown.text = Message(preview.Error().reason);
            shown.details = shown.text;
        }
        return std::function<void()>([this, kind, generation, file, shown = std::move(shown)]() mutable {
            Row& target = RowOf(kind);
            if (generation != target.nNewGeneration)
                return;
            ShowPicture(target.next, target.nextText, target.nextShown, std::move(shown));
            target.shownFile = file;
        });
    });
}

const char* CLogoPreviewPanel::WaitingText() const
{
    switch (m_imageLogos) {
    case ImageLogos::None:
        break;
    case ImageLogos::Reading:
        return TEXT_READING;
    case ImageLogos::Read:
        return TEXT_NO_CHUNK;
    }
    return TEXT_CHOOSE_IMAGE;
}

const char* LogoKindTitle(LogoKind kind)
{
    switch (kind) {
    case LogoKind::Boot:
        return "ЗАГРУЗКА";
    case LogoKind::Menu:
        return "МЕНЮ";
    case LogoKind::Radio:
        return "РАДИО";
    }
    return "";
}
