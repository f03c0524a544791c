#include "app/window/logo_dialog.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QString>
#include <QStringList>

#include "app/window/about_dialog.h"
#include "app/window/dialog_template.h"
#include "app/window/logo_preview_panel.h"
#include "app/window/program_icon.h"
#include "firmware/chunk_kinds.h"
#include "firmware/chunk_rewriting.h"
#include "firmware/firmware_image.h"
#include "logo/picture_fit.h"
#include "platform/file_io.h"
#include "platform/file_open_dialog.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "media/picture_file.h"

namespace {

// The browse buttons show "…" at the template's places, grown from 9 x 9 to
// a size a pointer hits; the fields take paths typed, pasted or dropped.
constexpr ControlTemplate LOGO_CONTROLS[] = {
    {IDC_STATIC, ControlKind::Label, "SW Версия", 17, 21, 41, 11},
    {IDC_VERSION, ControlKind::Text, "", 69, 21, 67, 11},
    {IDC_STATIC, ControlKind::Label, "Бинарный файл (СОФТ; ПРОШИВКА)", 2, 38, 72, 17},
    {IDC_IMAGE_NAME, ControlKind::Edit, "", 90, 40, 155, 13},
    {IDC_BROWSE_IMAGE, ControlKind::Button, "…", 247, 40, 15, 13},
    {IDC_BUTTON_UPDATE, ControlKind::Button, "&ОБНОВИТЬ", 267, 40, 47, 14},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::BootLogo).dialogLabel, 2, 60, 74, 11},
    {IDC_BOOT_NAME, ControlKind::Edit, "", 90, 58, 155, 13},
    {IDC_BROWSE_BOOT_LOGO, ControlKind::Button, "…", 247, 58, 15, 13},
    {IDC_BUTTON_ABOUT, ControlKind::Button, "&About", 267, 66, 47, 14},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::MenuLogo).dialogLabel, 2, 78, 61, 11},
    {IDC_MENU_NAME, ControlKind::Edit, "", 90, 76, 155, 13},
    {IDC_BROWSE_MENU_LOGO, ControlKind::Button, "…", 247, 76, 15, 13},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::RadioLogo).dialogLabel, 2, 96, 59, 11},
    {IDC_RADIO_NAME, ControlKind::Edit, "", 90, 94, 155, 13},
    {IDC_BROWSE_RADIO_LOGO, ControlKind::Button, "…", 247, 94, 15, 13},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::BlockData).dialogLabel, 2, 114, 74, 8},
    {IDC_BLOCK_DATA_NAME, ControlKind::Edit, "", 90, 113, 155, 13},
    {IDC_BROWSE_BLOCK_DATA, ControlKind::Button, "…", 247, 113, 15, 13},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::DefaultLang).dialogLabel, 2, 136, 74, 8},
    {IDC_LANG_NAME, ControlKind::Edit, "", 90, 133, 155, 13},
    {IDC_BROWSE_DEFAULT_LANG, ControlKind::Button, "…", 247, 133, 15, 13},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::DefaultDb).dialogLabel, 18, 154, 70, 8},
    {IDC_DB_NAME, ControlKind::Edit, "", 90, 151, 155, 13},
    {IDC_BROWSE_DEFAULT_DB, ControlKind::Button, "…", 247, 151, 15, 13},
    // %1: the picture formats the program reads.
    {IDC_FORMATS_HINT, ControlKind::Label,
     "Эмблема 720 x 576 или 720 x 480: %1 или готовый .m2v; картинку другого размера можно "
     "вписать, обрезать или растянуть.   P.S.  Все строки заполнять не обязательно.",
     18, 174, 241, 26},
    // Not the default button: Enter closing the window would lose every choice.
    {IDOK, ControlKind::Button, "&ВЫХОД", 267, 179, 47, 14},
};

constexpr const char* CONTEXT = "CLogoDlg";

constexpr DialogTemplate LOGO_TEMPLATE = {
    320, 206, 9, "Insignio RUS (Использовать софт без настроек каналов и ключей)", LOGO_CONTROLS, CONTEXT};

// The dialog's own texts, in the window's language.
QString Tr(const char* text)
{
    return QCoreApplication::translate(CONTEXT, text);
}

constexpr const char* TEXT_LEAVE_WITHOUT_UPDATE = "Выйти без обновления?";
constexpr const char* TEXT_LEAVE = "Выйти";
constexpr const char* TEXT_STAY = "Остаться";
constexpr const char* TEXT_REDONE_BEFORE_UPDATE =
    "Файл эмблемы изменился на диске (%1): новая эмблема сделана заново и ничего не записано. "
    "Посмотрите её и нажмите ОБНОВИТЬ ещё раз.";
constexpr const char* TEXT_NOTHING_CHOSEN = "Не выбрано ни эмблем, ни файлов данных: записывать в образ нечего.";
constexpr const char* TEXT_NO_SUCH_FILE = "Файла %1 нет.";
constexpr const char* TEXT_FOLDER_NOT_FILE = "%1 — папка, а не файл.";
constexpr const char* TEXT_NOT_A_REGULAR_FILE = "%1 — не обычный файл.";
constexpr const char* TEXT_NO_ACCESS = "К %1 нет доступа: одну из его папок открыть нельзя.";
constexpr const char* TEXT_DATA_ROOM = "место в образе: %1 байт";
constexpr const char* TEXT_NO_DATA_CHUNK = "в образе нет этого блока";
constexpr const char* TEXT_IMAGES = "Образы прошивки";
constexpr const char* TEXT_PICTURES = "Картинки";
constexpr const char* TEXT_STREAMS = "Готовые потоки";
constexpr const char* TEXT_ALL_FILES = "Все файлы";
constexpr const char* TEXT_FIT_QUESTION_ANY =
    "Картинка %1 x %2, а эмблема бывает 720 x 576 или 720 x 480.\n"
    "Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям или растянуть?\n"
    "Ответ запомнится до закрытия программы.";
constexpr const char* TEXT_FIT_QUESTION_IMAGE =
    "Картинка %1 x %2, а эмблема этого образа %3 x %4 (%5).\n"
    "Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям или растянуть?\n"
    "Ответ запомнится до закрытия программы.";

// The image's logo frame's name, as the television standards name them.
const char* FrameName(const LogoFrame& frame)
{
    return frame.height == NTSC_LOGO_FRAME.height ? "NTSC" : "PAL";
}

std::string FileNameOf(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // For "/a/b.abs" the last slash is at 2 and the name starts at 3: "b.abs".
    return path.substr(path.rfind('/') + 1);
}

QString ShownPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Why PATH, which is no regular file, cannot be taken: it is not there, a
// folder on its way may not be entered, or what it is instead.
const char* WhyNotAFile(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error == std::errc::permission_denied)
        return TEXT_NO_ACCESS;
    if (status.type() == std::filesystem::file_type::directory)
        return TEXT_FOLDER_NOT_FILE;
    return std::filesystem::exists(status) ? TEXT_NOT_A_REGULAR_FILE : TEXT_NO_SUCH_FILE;
}

// "Name|*.a;*.b|Все файлы|*||" in the file dialog's filter form.
std::string FilterText(const std::vector<std::pair<QString, std::string>>& kinds)
{
    std::string filter;
    for (const auto& [description, patterns] : kinds)
        filter += description.toStdString() + "|" + patterns + "|";
    return filter + Tr(TEXT_ALL_FILES).toStdString() + "|*||";
}

std::string PicturePatterns()
{
    std::string patterns;
    for (const PictureFormatInfo& format : PictureFormats())
        for (const char* extension : format.extensions)
            patterns += (patterns.empty() ? "*." : ";*.") + std::string(extension);
    return patterns;
}

// The frame of the image's logos: the first logo that decodes tells.
std::optional<LogoFrame> LogoFrameOfImage(const std::array<LogoInImage, 3>& logos)
{
    for (const LogoInImage& logo : logos) {
        if (!logo.bPresent)
            continue;
        if (const Result<YCbCrPicture> picture = DecodeLogo(logo))
            return picture->height == NTSC_LOGO_FRAME.height ? NTSC_LOGO_FRAME : PAL_LOGO_FRAME;
    }
    return std::nullopt;
}

}  // namespace

const CLogoDlg::FileRow CLogoDlg::FILE_ROWS[] = {
    {IDC_BROWSE_IMAGE, IDC_IMAGE_NAME, &CLogoJob::m_strImagePath, &CLogoJob::m_strImageName, RowKind::Image,
     ChunkKind::BootLogo, LogoKind::Boot, "Выбрать образ прошивки"},
    {IDC_BROWSE_BOOT_LOGO, IDC_BOOT_NAME, &CLogoJob::m_strBootPath, &CLogoJob::m_strBootName, RowKind::Logo,
     ChunkKind::BootLogo, LogoKind::Boot, "Выбрать эмблему ЗАГРУЗКИ"},
    {IDC_BROWSE_MENU_LOGO, IDC_MENU_NAME, &CLogoJob::m_strMenuPath, &CLogoJob::m_strMenuName, RowKind::Logo,
     ChunkKind::MenuLogo, LogoKind::Menu, "Выбрать эмблему МЕНЮ"},
    {IDC_BROWSE_RADIO_LOGO, IDC_RADIO_NAME, &CLogoJob::m_strRadioPath, &CLogoJob::m_strRadioName, RowKind::Logo,
     ChunkKind::RadioLogo, LogoKind::Radio, "Выбрать эмблему РАДИО"},
    {IDC_BROWSE_BLOCK_DATA, IDC_BLOCK_DATA_NAME, &CLogoJob::m_strBlockDataPath, &CLogoJob::m_strBlockDataName,
     RowKind::Data, ChunkKind::BlockData, LogoKind::Boot, "Выбрать файл данных блока"},
    {IDC_BROWSE_DEFAULT_LANG, IDC_LANG_NAME, &CLogoJob::m_strLangPath, &CLogoJob::m_strLangName, RowKind::Data,
     ChunkKind::DefaultLang, LogoKind::Boot, "Выбрать файл языка по умолчанию"},
    {IDC_BROWSE_DEFAULT_DB, IDC_DB_NAME, &CLogoJob::m_strDbPath, &CLogoJob::m_strDbName, RowKind::Data,
     ChunkKind::DefaultDb, LogoKind::Boot, "Выбрать базу каналов по умолчанию"},
};

CLogoDlg::CLogoDlg(const CLogoJob& job, CUserInterface& ui, CFileOpenDialog& fileDialog, QWidget* parent)
    : QDialog(parent),
      m_hIcon(LoadProgramIcon()),
      m_jobInterface(ui, *this),
      m_job(m_jobInterface),
      m_ui(ui),
      m_fileDialog(fileDialog)
{
    // The job's own fields as the command line left them; its user interface
    // is the dialog's.
    static_cast<CLogoJobFields&>(m_job) = job;

    CreateFromTemplate(*this, LOGO_TEMPLATE, m_hIcon);
    auto* formatsHint = static_cast<QLabel*>(GetDlgItem(IDC_FORMATS_HINT));
    formatsHint->setText(formatsHint->text().arg(QString::fromStdString(PictureFormatsText())));
    const CDialogUnits units = PlaceTemplateControls(*this, LOGO_TEMPLATE);
    // The template's controls stay where they are; the window grows to the
    // right for the preview panel.
    const QSize templateSize = size();
    m_pPreviewPanel = new CLogoPreviewPanel(this);
    m_pPreviewPanel->setGeometry(templateSize.width(), 0, m_pPreviewPanel->Width(), templateSize.height());
    setFixedSize(templateSize.width() + m_pPreviewPanel->Width(), templateSize.height());
    // In the free space right of the version, in dialog units like the template.
    m_pBestQuality = new QCheckBox(Tr("Лучшее качество"), this);
    m_pBestQuality->setGeometry(units.ToPixels(195, 18, 120, 10));
    // --best on the command line holds for this run; otherwise the box is as
    // it was left.
    m_job.m_bBest = m_job.m_bBest || m_settings.BestQuality();
    m_pBestQuality->setChecked(m_job.m_bBest);
    connect(m_pBestQuality, &QCheckBox::toggled, this, [this](bool checked) {
        m_job.m_bBest = checked;
        m_settings.SetBestQuality(checked);
        m_pPreviewPanel->SetEncodingSettings(EncodingChoicesOf(m_job));
    });
    // Above the version, on by default: the image as it was is kept beside it
    // as GNU tools keep backups ("fw.abs~", or numbered when such copies exist).
    m_pKeepOriginal = new QCheckBox(Tr("Сохранить копию исходного образа"), this);
    m_pKeepOriginal->setGeometry(units.ToPixels(17, 5, 170, 10));
    // --backup or --suffix on the command line decide for this run;
    // otherwise the box is as it was left.
    if (!m_job.m_bBackup)
        m_job.m_backupControl = m_settings.KeepOriginal() ? BackupControl::Existing : BackupControl::None;
    m_pKeepOriginal->setChecked(m_job.m_backupControl != BackupControl::None);
    // Tab reaches the boxes as they are read, the copy's above first, after
    // the rows and the thumbnails and before the image's row again.
    setTabOrder(m_pKeepOriginal, m_pBestQuality);
    connect(m_pKeepOriginal, &QCheckBox::toggled, this, [this](bool checked) {
        m_job.m_backupControl = checked ? BackupControl::Existing : BackupControl::None;
        m_settings.SetKeepOriginal(checked);
    });
    for (const FileRow& row : FILE_ROWS) {
        auto* browse = static_cast<QAbstractButton*>(GetDlgItem(row.nBrowseId));
        browse->setToolTip(Tr(row.browseTip));
        connect(browse, &QAbstractButton::clicked, this, [this, &row] { Browse(row); });
        QLineEdit* field = FieldOf(row);
        // Drops go to the window, which knows the row under the pointer.
        field->setAcceptDrops(false);
        connect(field, &QLineEdit::editingFinished, this, [this, &row, field] {
            if (!m_bTaking && field->isModified())
                EnterPath(row.nFieldId, QFile::encodeName(field->text()).toStdString());
        });
        // The clear button and a field emptied by hand clear the row at once.
        connect(field, &QLineEdit::textChanged, this, [this, &row](const QString& text) {
            if (text.isEmpty() && !m_bTaking)
                EnterPath(row.nFieldId, "");
        });
    }
    ConnectButton(IDC_BUTTON_UPDATE, &CLogoDlg::OnButtonUpdate);
    ConnectButton(IDC_BUTTON_ABOUT, &CLogoDlg::OnButtonAbout);
    setAcceptDrops(true);
    // Enter presses no button of this window (Space presses the one with the
    // focus): a button pressed by a stray Enter could close it or run an update.
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        button->setAutoDefault(false);
}

CLogoDlg::~CLogoDlg()
{
    for (const FileRow& row : FILE_ROWS)
        FieldOf(row)->disconnect(this);
}

// The id must name a button of LOGO_CONTROLS: the cast is not checked, and an unknown id yields
// null. The checked flag of clicked() is dropped, as Qt allows a slot with fewer arguments than
// the signal.
void CLogoDlg::ConnectButton(int nId, void (CLogoDlg::*handler)())
{
    auto* button = static_cast<QAbstractButton*>(GetDlgItem(nId));
    connect(button, &QAbstractButton::clicked, this, handler);
}

int CLogoDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CLogoDlg::OnInitDialog()
{
    // First, because it may fill in the version, empty a refused logo's fields or set the fit
    // mode; the labels and the previews must both start from the result.
    TakeFilesOfCommandLine();
    UpdateData(false);
    ShowAllPreviews();
}

// Files the command line named are taken as if chosen with their browse
// buttons: the image is read, and a logo picture of another size than a
// logo's asks for its fit (refused, the logo's field is emptied).
void CLogoDlg::TakeFilesOfCommandLine()
{
    if (!ReadImage())
        SayImageIsNotValid(m_job.m_strImagePath);
    for (const FileRow& row : FILE_ROWS) {
        std::string& path = m_job.*row.path;
        if (row.kind == RowKind::Logo && !path.empty() && !AcceptPictureSize(path)) {
            path.clear();
            (m_job.*row.name).clear();
        }
    }
}

bool CLogoDlg::ReadImage()
{
    m_imageFrame.reset();
    m_imageScanFailure.reset();
    GetDlgItem(IDC_BUTTON_UPDATE)->setEnabled(true);
    if (m_job.m_strImagePath.empty())
        return true;
    m_dataRooms = {};
    // What the image's file holds, read off the window's thread: a large
    // image takes a while to check and its logos to decode.
    struct ImageRead {
        std::optional<Failure> scanFailure;
        bool valid = false;
        std::optional<std::string> version;
        std::array<ChunkLocation, CHUNK_KIND_COUNT> rooms{};
        std::optional<LogoFrame> frame;
    } read;
    RunWithControlsDisabled([&read, path = m_job.m_strImagePath] {
        CFirmwareImage image;
        const Result<int> scanned = image.ScanFile(path);
        if (!scanned) {
            read.scanFailure = scanned.Error();
            return;
        }
        const Result<std::array<LogoInImage, 3>> logos = ReadLogosInImage(path);
        if (!logos)
            return;
        read.valid = true;
        if (const Result<std::string> version = ReadVersionText(path))
            read.version = *version;
        for (const ChunkKindInfo& kind : CHUNK_KINDS)
            read.rooms[static_cast<size_t>(kind.kind)] = image.Location(kind.kind);
        // A picture is fitted to the frame of the logos the image holds.
        read.frame = LogoFrameOfImage(*logos);
    });
    m_imageScanFailure = read.scanFailure;
    if (!read.valid) {
        m_job.m_strImageVersion.clear();
        m_job.m_strVersion.clear();
        GetDlgItem(IDC_BUTTON_UPDATE)->setEnabled(false);
        return false;
    }
    if (read.version) {
        m_job.m_strImageVersion = *read.version;
        m_job.m_strVersion = *read.version;
    }
    m_dataRooms = read.rooms;
    m_imageFrame = read.frame;
    if (m_imageFrame) {
        m_job.m_bNtsc = m_imageFrame->height == NTSC_LOGO_FRAME.height;
        m_pPreviewPanel->SetEncodingSettings(EncodingChoicesOf(m_job));
    }
    return true;
}

void CLogoDlg::ShowAllPreviews()
{
    m_pPreviewPanel->SetEncodingSettings(EncodingChoicesOf(m_job));
    m_pPreviewPanel->ShowNewLogo(LogoKind::Boot, m_job.m_strBootPath);
    m_pPreviewPanel->ShowNewLogo(LogoKind::Menu, m_job.m_strMenuPath);
    m_pPreviewPanel->ShowNewLogo(LogoKind::Radio, m_job.m_strRadioPath);
    m_pPreviewPanel->ShowImageLogos(m_job.m_strImagePath);
}

QWidget* CLogoDlg::GetDlgItem(int nId) const
{
    return ::GetDlgItem(*this, nId);
}

QLineEdit* CLogoDlg::FieldOf(const FileRow& row) const
{
    return static_cast<QLineEdit*>(GetDlgItem(row.nFieldId));
}

// A data row's field, while empty, shows the most its chunk in the image
// takes (the room less the chunk's header, as the update counts it); its tool
// tip says it too.
void CLogoDlg::ShowDataRoom(const FileRow& row)
{
    QLineEdit* field = FieldOf(row);
    QString room;
    if (!m_job.m_strImagePath.empty() && GetDlgItem(IDC_BUTTON_UPDATE)->isEnabled()) {
        const ChunkLocation& location = m_dataRooms[static_cast<size_t>(row.chunk)];
        const uint64_t capacity = static_cast<uint64_t>(std::max<int64_t>(PayloadCapacity(location.nRoom), 0));
        room = location.IsPresent() ? Tr(TEXT_DATA_ROOM).arg(QString::fromStdString(Thousands(capacity))) : Tr(TEXT_NO_DATA_CHUNK);
    }
    field->setPlaceholderText(room);
    if (!room.isEmpty())
        field->setToolTip(field->text().isEmpty() ? room : field->text() + "\n" + room);
}

const char* CLogoDlg::SettingsKey(const FileRow& row)
{
    return row.kind == RowKind::Image ? "image" : ChunkKindOf(row.chunk).toolName;
}

const CLogoDlg::FileRow* CLogoDlg::RowWithField(int nFieldId) const
{
    for (const FileRow& row : FILE_ROWS)
        if (row.nFieldId == nFieldId)
            return &row;
    return nullptr;
}

// A field shows its row's full path (the name the command line gave when
// there is no path), its end in view, and the whole path as its tool tip.
// Showing the fields reads nothing back: a typed path is taken when it is
// entered (see EnterPath).
void CLogoDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate)
        return;
    for (const FileRow& row : FILE_ROWS) {
        const std::string& path = m_job.*row.path;
        const QString shown = ShownPath(path.empty() ? m_job.*row.name : path);
        QLineEdit* field = FieldOf(row);
        field->setText(shown);
        field->setCursorPosition(static_cast<int>(shown.size()));
        field->setToolTip(shown);
        if (row.kind == RowKind::Data)
            ShowDataRoom(row);
    }
    static_cast<QLabel*>(GetDlgItem(IDC_VERSION))->setText(QString::fromStdString(m_job.m_strVersion));
}

void CLogoDlg::accept()
{
    if (m_bBusy || !ConfirmLeave())
        return;
    UpdateData(true);
    QDialog::accept();
}

void CLogoDlg::reject()
{
    if (!m_bBusy && ConfirmLeave())
        QDialog::reject();
}

std::array<std::string, 6> CLogoDlg::ChosenFiles() const
{
    return {m_job.m_strBootPath, m_job.m_strMenuPath, m_job.m_strRadioPath, m_job.m_strBlockDataPath, m_job.m_strLangPath, m_job.m_strDbPath};
}

bool CLogoDlg::ConfirmLeave()
{
    const std::array<std::string, 6> chosen = ChosenFiles();
    const bool nothingChosen = std::all_of(chosen.begin(), chosen.end(), [](const std::string& p) { return p.empty(); });
    if (nothingChosen || chosen == m_writtenFiles)
        return true;
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(APPLICATION_TITLE), Tr(TEXT_LEAVE_WITHOUT_UPDATE),
                    QMessageBox::NoButton, this);
    QAbstractButton* leave = box.addButton(Tr(TEXT_LEAVE), QMessageBox::YesRole);
    QPushButton* stay = box.addButton(Tr(TEXT_STAY), QMessageBox::NoRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    return box.clickedButton() == leave;
}

std::string CLogoDlg::FilterOf(const FileRow& row) const
{
    switch (row.kind) {
    case RowKind::Image:
        return FilterText({{Tr(TEXT_IMAGES), "*.abs;*.bin"}});
    case RowKind::Logo:
        return FilterText({{Tr(TEXT_PICTURES), PicturePatterns()}, {Tr(TEXT_STREAMS), "*.m2v"}});
    case RowKind::Data:
        break;
    }
    const ChunkKindInfo& kind = ChunkKindOf(row.chunk);
    return FilterText({{Tr(kind.dialogLabel), std::string("*.") + kind.dataExtension}});
}

void CLogoDlg::Browse(const FileRow& row)
{
    const std::optional<std::string> chosen = m_fileDialog.GetOpenFileName(FilterOf(row), m_settings.Folder(SettingsKey(row)));
    if (chosen && TakeFile(row, *chosen))
        m_settings.SetFolder(SettingsKey(row), std::filesystem::path(*chosen).parent_path().string());
}

bool CLogoDlg::TakeFile(const FileRow& row, const std::string& path)
{
    m_bTaking = true;
    const bool taken = [&] {
        if (row.kind == RowKind::Logo && !path.empty() && !AcceptPictureSize(path))
            return false;
        m_job.*row.path = path;
        m_job.*row.name = path.empty() ? std::string() : FileNameOf(path);
        return true;
    }();
    m_bTaking = false;
    if (!taken) {
        UpdateData(false);
        return false;
    }
    switch (row.kind) {
    case RowKind::Image:
        TakeImage(path);
        break;
    case RowKind::Logo:
        UpdateData(false);
        // A fit mode chosen just now makes the other new logos again too.
        m_pPreviewPanel->ShowNewLogo(row.logo, path);
        m_pPreviewPanel->SetEncodingSettings(EncodingChoicesOf(m_job));
        break;
    case RowKind::Data:
        UpdateData(false);
        break;
    }
    return true;
}

// An image that is not valid is said at once, in one box and in the panel.
void CLogoDlg::TakeImage(const std::string& path)
{
    const bool valid = ReadImage();
    UpdateData(false);
    m_pPreviewPanel->ShowImageLogos(path);
    if (!valid)
        SayImageIsNotValid(path);
}

void CLogoDlg::SayImageIsNotValid(const std::string& path)
{
    m_ui.FailureBox(MSG_IMAGE_NOT_RECOGNISED, m_imageScanFailure.value_or(Failure{path, ""}));
}

void CLogoDlg::EnterPath(int nFieldId, const std::string& path)
{
    const FileRow* row = RowWithField(nFieldId);
    if (!row || path == m_job.*row->path)
        return;
    if (!path.empty() && !IsFile(path)) {
        m_bTaking = true;
        m_ui.MessageBox(Tr(WhyNotAFile(path)).arg(ShownPath(path)).toStdString());
        m_bTaking = false;
        UpdateData(false);
        return;
    }
    TakeFile(*row, path);
}

// The row whose field, browse button or label lies at the height of POS, in
// the template's part of the window; elsewhere an image goes to its row.
void CLogoDlg::DropFile(const std::string& path, QPoint pos)
{
    // A few pixels above and below a field still count as its row.
    constexpr int ROW_SLACK = 2;
    const int templateWidth = m_pPreviewPanel->geometry().left();
    for (const FileRow& row : FILE_ROWS) {
        const QRect field = FieldOf(row)->geometry();
        if (pos.x() < templateWidth && pos.y() >= field.top() - ROW_SLACK && pos.y() <= field.bottom() + ROW_SLACK) {
            EnterPath(row.nFieldId, path);
            return;
        }
    }
    CFirmwareImage image;
    if (image.ScanFile(path) || EndsWithNoCase(path, ".abs") || EndsWithNoCase(path, ".bin"))
        EnterPath(IDC_IMAGE_NAME, path);
}

void CLogoDlg::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_bBusy && urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void CLogoDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (m_bBusy || urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    DropFile(QFile::encodeName(urls.front().toLocalFile()).toStdString(), event->position().toPoint());
}

// A picture of another size than a logo's needs a fit mode. The first
// answer holds for the rest of the session; "Отмена" leaves the logo as it
// was. Streams and files that are no picture are judged by the update.
bool CLogoDlg::AcceptPictureSize(const std::string& path)
{
    if (!m_job.m_strFit.empty() || SniffPictureFile(path) == PictureFormat::Unknown)
        return true;
    // Read off the window's thread: a large photograph takes seconds to decode.
    std::optional<std::pair<int, int>> size;
    RunWithControlsDisabled([&size, &path] {
        const Result<std::vector<uint8_t>> bytes = ReadFileContents(path);
        if (!bytes)
            return;
        // Whatever the answer, the picture will be fitted: one beyond the
        // readers' limit is read smaller, as the update then reads it.
        const Result<RgbPicture> picture = DecodePicture(bytes->data(), bytes->size(), LargePicture::ReadSmaller);
        if (picture)
            size = {picture->width, picture->height};
    });
    if (!size || IsLogoSize(size->first, size->second))
        return true;
    const std::optional<FitMode> mode = AskFitMode(size->first, size->second);
    if (!mode)
        return false;
    m_job.m_strFit = FitModeName(*mode);
    return true;
}

std::optional<FitMode> CLogoDlg::AskFitMode(int width, int height)
{
    const QString text =
        m_imageFrame ? Tr(TEXT_FIT_QUESTION_IMAGE)
                           .arg(width)
                           .arg(height)
                           .arg(m_imageFrame->width)
                           .arg(m_imageFrame->height)
                           .arg(QString::fromLatin1(FrameName(*m_imageFrame)))
                     : Tr(TEXT_FIT_QUESTION_ANY).arg(width).arg(height);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(APPLICATION_TITLE), text, QMessageBox::NoButton, this);
    const std::pair<const char*, FitMode> answers[] = {
        {"Вписать", FitMode::Letterbox}, {"Обрезать", FitMode::Crop}, {"Растянуть", FitMode::Stretch}};
    std::vector<std::pair<QAbstractButton*, FitMode>> buttons;
    for (const auto& [label, mode] : answers)
        buttons.emplace_back(box.addButton(Tr(label), QMessageBox::AcceptRole), mode);
    QAbstractButton* cancel = box.addButton(Tr("Отмена"), QMessageBox::RejectRole);
    // The answer of the last run is the default one.
    const FitMode remembered = m_settings.LastFitMode().value_or(FitMode::Letterbox);
    for (const auto& [button, mode] : buttons)
        if (mode == remembered)
            box.setDefaultButton(qobject_cast<QPushButton*>(button));
    box.setEscapeButton(cancel);
    box.exec();
    for (const auto& [button, mode] : buttons) {
        if (box.clickedButton() == button) {
            m_settings.SetLastFitMode(mode);
            return mode;
        }
    }
    return std::nullopt;
}

void CLogoDlg::OnBrowseImage()
{
    Browse(FILE_ROWS[0]);
}

void CLogoDlg::OnBrowseBootLogo()
{
    Browse(FILE_ROWS[1]);
}

void CLogoDlg::OnBrowseMenuLogo()
{
    Browse(FILE_ROWS[2]);
}

void CLogoDlg::OnBrowseRadioLogo()
{
    Browse(FILE_ROWS[3]);
}

void CLogoDlg::OnBrowseBlockData()
{
    Browse(FILE_ROWS[4]);
}

void CLogoDlg::OnBrowseDefaultLang()
{
    Browse(FILE_ROWS[5]);
}

void CLogoDlg::OnBrowseDefaultDb()
{
    Browse(FILE_ROWS[6]);
}

// The update shows its boxes, its wait cursor and the box of a fatal encoder
// error through the job's user interface; the dialog stays open whatever the
// outcome. It runs off the window's thread: the window is drawn meanwhile,
// and from the press until the update has ended (its previews waited for
// included) the window neither closes nor starts anything else.
// The logos now in the image are decoded again from the image as written.
// Each new logo is written from the bytes its preview shown was made from,
// never from the file read again: a preview still being made (or not yet
// asked for) is waited for first. A logo file changed since its preview was
// made is not written unseen: its preview is made again, nothing is written
// and the user is told. With an image but nothing to write into it the
// update does not run: it would say it was done.
void CLogoDlg::OnButtonUpdate()
{
    if (m_bBusy)
        return;
    const std::array<std::string, 6> chosen = ChosenFiles();
    if (!m_job.m_strImagePath.empty() &&
        std::all_of(chosen.begin(), chosen.end(), [](const std::string& path) { return path.empty(); })) {
        m_ui.MessageBox(Tr(TEXT_NOTHING_CHOSEN).toStdString());
        return;
    }
    const QScopedValueRollback<bool> busy(m_bBusy, true);
    const std::pair<LogoKind, std::string*> logos[] = {
        {LogoKind::Boot, &m_job.m_strBootPath}, {LogoKind::Menu, &m_job.m_strMenuPath}, {LogoKind::Radio, &m_job.m_strRadioPath}};
    for (const auto& [kind, path] : logos) {
        if (m_pPreviewPanel->NewLogoPath(kind) != *path)
            m_pPreviewPanel->ShowNewLogo(kind, *path);
    }
    if (m_pPreviewPanel->IsBusy()) {
        const CWaitCursor wait(m_ui);
        m_pPreviewPanel->WaitUntilIdle();
    }
    if (const std::vector<LogoKind> redone = m_pPreviewPanel->RedoChangedNewLogos(); !redone.empty()) {
        TellPreviewsRedone(redone);
        return;
    }
    m_job.m_bootFile = m_pPreviewPanel->NewLogoFile(LogoKind::Boot);
    m_job.m_menuFile = m_pPreviewPanel->NewLogoFile(LogoKind::Menu);
    m_job.m_radioFile = m_pPreviewPanel->NewLogoFile(LogoKind::Radio);
    bool done = false;
    RunWithControlsDisabled([this, &done] { done = m_job.Update().Ok(); });
    m_job.m_bootFile.reset();
    m_job.m_menuFile.reset();
    m_job.m_radioFile.reset();
    if (done)
        m_writtenFiles = ChosenFiles();
    m_pPreviewPanel->ShowImageLogos(m_job.m_strImagePath);
}

void CLogoDlg::RunWithControlsDisabled(const std::function<void()>& work)
{
    const QScopedValueRollback<bool> busy(m_bBusy, true);
    std::vector<QWidget*> disabled;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != m_pPreviewPanel && !child->isWindow() && child->isEnabled()) {
            child->setEnabled(false);
            disabled.push_back(child);
        }
    }
    RunOffWindowThread(work);
    for (QWidget* child : disabled)
        child->setEnabled(true);
}

void CLogoDlg::TellPreviewsRedone(const std::vector<LogoKind>& kinds)
{
    QStringList names;
    for (LogoKind kind : kinds)
        names << Tr(LogoKindTitle(kind));
    m_ui.MessageBox(Tr(TEXT_REDONE_BEFORE_UPDATE).arg(names.join(", ")).toStdString());
}

void CLogoDlg::OnButtonAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CLogoDlg::OnSysCommand(int nID)
{
    // The low four bits are masked off, as is the custom for Windows system commands: 0x0013 &
    // 0xFFF0 = 0x0010 still means About.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
        OnButtonAbout();
}

void CLogoDlg::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_bBusy)
        return;
    QMenu menu(this);
    QAction* about = menu.addAction(Tr(IDS_ABOUTBOX));
    about->setData(IDM_ABOUTBOX);
    if (const QAction* chosen = menu.exec(event->globalPos()))
        OnSysCommand(chosen->data().toInt());
}
