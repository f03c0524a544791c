#include "app/window/logo_dialog.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include "app/window/about_dialog.h"
#include "app/window/dialog_template.h"
#include "app/window/logo_preview_panel.h"
#include "app/window/program_icon.h"
#include "firmware/chunk_kinds.h"
#include "firmware/firmware_image.h"
#include "logo/picture_fit.h"
#include "platform/file_io.h"
#include "platform/file_open_dialog.h"
#include "platform/message_box.h"
#include "media/picture_file.h"

namespace {

constexpr ControlTemplate LOGO_CONTROLS[] = {
    {IDC_STATIC, ControlKind::Label, "SW Версия", 17, 21, 41, 11},
    {IDC_VERSION, ControlKind::Text, "", 69, 21, 67, 11},
    {IDC_STATIC, ControlKind::Label, "Бинарный файл (СОФТ; ПРОШИВКА)", 2, 38, 72, 17},
    {IDC_IMAGE_NAME, ControlKind::SunkenText, "", 90, 41, 155, 12},
    {IDC_BROWSE_IMAGE, ControlKind::Button, "", 250, 42, 9, 9},
    {IDC_BUTTON_UPDATE, ControlKind::Button, "&ОБНОВИТЬ", 267, 40, 47, 14},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::BootLogo).dialogLabel, 2, 60, 74, 11},
    {IDC_BOOT_NAME, ControlKind::SunkenText, "", 90, 59, 155, 12},
    {IDC_BROWSE_BOOT_LOGO, ControlKind::Button, "", 250, 60, 9, 9},
    {IDC_BUTTON_ABOUT, ControlKind::Button, "&About", 267, 66, 47, 14},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::MenuLogo).dialogLabel, 2, 78, 61, 11},
    {IDC_MENU_NAME, ControlKind::SunkenText, "", 90, 77, 155, 12},
    {IDC_BROWSE_MENU_LOGO, ControlKind::Button, "", 250, 78, 9, 9},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::RadioLogo).dialogLabel, 2, 96, 59, 11},
    {IDC_RADIO_NAME, ControlKind::SunkenText, "", 90, 95, 155, 12},
    {IDC_BROWSE_RADIO_LOGO, ControlKind::Button, "", 250, 96, 9, 9},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::BlockData).dialogLabel, 2, 114, 55, 8},
    {IDC_BLOCK_DATA_NAME, ControlKind::SunkenText, "", 90, 114, 155, 12},
    {IDC_BROWSE_BLOCK_DATA, ControlKind::Button, " ", 250, 115, 9, 9},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::DefaultLang).dialogLabel, 2, 136, 70, 8},
    {IDC_LANG_NAME, ControlKind::SunkenText, "", 90, 134, 155, 12},
    {IDC_BROWSE_DEFAULT_LANG, ControlKind::Button, "", 250, 135, 9, 9},
    {IDC_STATIC, ControlKind::Label, ChunkKindOf(ChunkKind::DefaultDb).dialogLabel, 18, 154, 41, 8},
    {IDC_DB_NAME, ControlKind::SunkenText, "", 90, 152, 155, 12},
    {IDC_BROWSE_DEFAULT_DB, ControlKind::Button, "", 250, 152, 9, 9},
    {IDC_STATIC, ControlKind::Label,
     "Эмблема 720 x 576 или 720 x 480: BMP, PNG, JPEG или готовый .m2v; картинку другого размера можно "
     "вписать, обрезать или растянуть.   P.S.  Все строки заполнять не обязательно.",
     18, 174, 241, 26},
    // Not the default button: Enter closing the window would lose every choice.
    {IDOK, ControlKind::Button, "&ВЫХОД", 267, 179, 47, 14},
};

constexpr DialogTemplate LOGO_TEMPLATE = {
    320, 206, 9, "Insignio RUS (Использовать софт без настроек каналов и ключей)", LOGO_CONTROLS};

// Which field each display control shows, in the order of the exchange.
struct FieldExchange {
    int nId;
    std::string CLogoJob::*field;
};

constexpr FieldExchange DATA_EXCHANGE[] = {
    {IDC_IMAGE_NAME, &CLogoJob::m_strImageName}, {IDC_BOOT_NAME, &CLogoJob::m_strBootName},
    {IDC_MENU_NAME, &CLogoJob::m_strMenuName},   {IDC_RADIO_NAME, &CLogoJob::m_strRadioName},
    {IDC_VERSION, &CLogoJob::m_strVersion},      {IDC_BLOCK_DATA_NAME, &CLogoJob::m_strBlockDataName},
    {IDC_LANG_NAME, &CLogoJob::m_strLangName},   {IDC_DB_NAME, &CLogoJob::m_strDbName},
};

constexpr const char* FILTER_IMAGE = "Product binary file(*.abs)|*.abs|Product binary file(*.*)| *.*|";

// The filter of a logo's browse button: every picture format the logo path
// reads, then the ready streams it takes as they are ("boot logo
// picture|*.bmp;*.dib;...|boot logo stream|*.m2v||").
std::string LogoFilter(ChunkKind kind)
{
    std::string patterns;
    for (const PictureFormatInfo& format : PictureFormats())
        for (const char* extension : format.extensions)
            patterns += (patterns.empty() ? "*." : ";*.") + std::string(extension);
    const std::string name = ChunkKindOf(kind).name;
    return name + " picture|" + patterns + "|" + name + " stream|*.m2v||";
}

const char* DataFilter(ChunkKind kind)
{
    return ChunkKindOf(kind).dialogFilter;
}

// The dialog's own texts, where a translation of the interface finds them.
QString Tr(const char* text)
{
    return QCoreApplication::translate("CLogoDlg", text);
}

constexpr const char* TEXT_LEAVE_WITHOUT_UPDATE = "Выйти без обновления?";
constexpr const char* TEXT_LEAVE = "Выйти";
constexpr const char* TEXT_STAY = "Остаться";
constexpr const char* TEXT_REDONE_BEFORE_UPDATE =
    "Файл эмблемы изменился на диске (%1): новая эмблема сделана заново и ничего не записано. "
    "Посмотрите её и нажмите ОБНОВИТЬ ещё раз.";

const char* KindName(LogoKind kind)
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

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

CLogoDlg::CLogoDlg(const CLogoJob& job, CUserInterface& ui, CFileOpenDialog& fileDialog, QWidget* parent)
    : QDialog(parent), m_hIcon(LoadProgramIcon()), m_job(ui), m_ui(ui), m_fileDialog(fileDialog)
{
    // The job's own fields as the command line left them; its user interface
    // is the dialog's.
    static_cast<CLogoJobFields&>(m_job) = job;

    CreateFromTemplate(*this, LOGO_TEMPLATE, m_hIcon);
    // The template's controls stay where they are; the window grows to the
    // right for the preview panel.
    const QSize templateSize = size();
    m_pPreviewPanel = new CLogoPreviewPanel(this);
    m_pPreviewPanel->setGeometry(templateSize.width(), 0, CLogoPreviewPanel::PANEL_WIDTH, templateSize.height());
    setFixedSize(templateSize.width() + CLogoPreviewPanel::PANEL_WIDTH, templateSize.height());
    // In the free space right of the version, in dialog units like the template.
    m_pBestQuality = new QCheckBox(QString::fromUtf8("Лучшее качество"), this);
    m_pBestQuality->setGeometry(CDialogUnits(font()).ToPixels(195, 18, 120, 10));
    m_pBestQuality->setChecked(m_job.m_bBest);
    connect(m_pBestQuality, &QCheckBox::toggled, this, [this](bool checked) {
        m_job.m_bBest = checked;
        m_pPreviewPanel->SetEncodingSettings(EncodingChoicesOf(m_job));
    });
    ConnectButton(IDC_BROWSE_IMAGE, &CLogoDlg::OnBrowseImage);
    ConnectButton(IDC_BROWSE_BOOT_LOGO, &CLogoDlg::OnBrowseBootLogo);
    ConnectButton(IDC_BROWSE_MENU_LOGO, &CLogoDlg::OnBrowseMenuLogo);
    ConnectButton(IDC_BROWSE_RADIO_LOGO, &CLogoDlg::OnBrowseRadioLogo);
    ConnectButton(IDC_BUTTON_UPDATE, &CLogoDlg::OnButtonUpdate);
    ConnectButton(IDC_BUTTON_ABOUT, &CLogoDlg::OnButtonAbout);
    ConnectButton(IDC_BROWSE_BLOCK_DATA, &CLogoDlg::OnBrowseBlockData);
    ConnectButton(IDC_BROWSE_DEFAULT_LANG, &CLogoDlg::OnBrowseDefaultLang);
    ConnectButton(IDC_BROWSE_DEFAULT_DB, &CLogoDlg::OnBrowseDefaultDb);
    // Enter presses no button of this window (Space presses the one with the
    // focus): a button pressed by a stray Enter could close it or run an update.
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        button->setAutoDefault(false);
}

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
    TakeFilesOfCommandLine();
    UpdateData(false);
    ShowAllPreviews();
}

// Files the command line named are taken as if chosen with their browse
// buttons: the image's version is read, and a logo picture of another size
// than a logo's asks for its fit (refused, the logo's field is emptied).
void CLogoDlg::TakeFilesOfCommandLine()
{
    ReadImageVersion();
    const std::pair<std::string*, std::string*> logos[] = {
        {&m_job.m_strBootPath, &m_job.m_strBootName}, {&m_job.m_strMenuPath, &m_job.m_strMenuName}, {&m_job.m_strRadioPath, &m_job.m_strRadioName}};
    for (const auto& [path, name] : logos) {
        if (!path->empty() && !AcceptPictureSize(*path)) {
            path->clear();
            name->clear();
        }
    }
}

void CLogoDlg::ReadImageVersion()
{
    if (m_job.m_strImagePath.empty() || m_job.m_strImageName.empty())
        return;
    if (const Result<std::string> version = ReadVersionText(m_job.m_strImagePath)) {
        m_job.m_strImageVersion = *version;
        m_job.m_strVersion = *version;
    }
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

// A control still showing its field's text leaves the field's bytes as they
// are: names need not be valid UTF-8.
void CLogoDlg::UpdateData(bool bSaveAndValidate)
{
    for (const FieldExchange& exchange : DATA_EXCHANGE) {
        auto* control = static_cast<QLabel*>(GetDlgItem(exchange.nId));
        std::string& field = m_job.*exchange.field;
        const QString shown = QString::fromStdString(field);
        if (!bSaveAndValidate)
            control->setText(shown);
        else if (control->text() != shown)
            field = control->text().toStdString();
    }
}

void CLogoDlg::accept()
{
    if (!ConfirmLeave())
        return;
    UpdateData(true);
    QDialog::accept();
}

void CLogoDlg::reject()
{
    if (ConfirmLeave())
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

bool CLogoDlg::BrowseFile(const char* filter, std::string& path, std::string& name)
{
    const std::optional<std::string> chosen = m_fileDialog.GetOpenFileName(filter);
    if (!chosen)
        return false;
    path = *chosen;
    name = FileNameOf(*chosen);
    return true;
}

void CLogoDlg::BrowseAndShow(const char* filter, std::string& path, std::string& name)
{
    if (BrowseFile(filter, path, name))
        UpdateData(false);
}

void CLogoDlg::BrowseLogo(const char* filter, std::string& path, std::string& name, LogoKind kind)
{
    std::string chosenPath;
    std::string chosenName;
    if (!BrowseFile(filter, chosenPath, chosenName) || !AcceptPictureSize(chosenPath))
        return;
    path = chosenPath;
    name = chosenName;
    UpdateData(false);
    // A fit mode chosen just now makes the other new logos again too.
    m_pPreviewPanel->ShowNewLogo(kind, path);
    m_pPreviewPanel->SetEncodingSettings(EncodingChoicesOf(m_job));
}

// A picture of another size than a logo's needs a fit mode. The first
// answer holds for the rest of the session; "Отмена" leaves the logo as it
// was. Streams and files that are no picture are judged by the update.
bool CLogoDlg::AcceptPictureSize(const std::string& path)
{
    if (!m_job.m_strFit.empty() || SniffPictureFile(path) == PictureFormat::Unknown)
        return true;
    const Result<std::vector<uint8_t>> bytes = ReadFileContents(path);
    if (!bytes)
        return true;
    // Whatever the answer, the picture will be fitted: one beyond the readers'
    // limit is read smaller, as the update then reads it.
    const Result<RgbPicture> picture = DecodePicture(bytes->data(), bytes->size(), LargePicture::ReadSmaller);
    if (!picture || IsLogoSize(picture->width, picture->height))
        return true;
    const std::optional<FitMode> mode = AskFitMode(picture->width, picture->height);
    if (!mode)
        return false;
    m_job.m_strFit = FitModeName(*mode);
    return true;
}

std::optional<FitMode> CLogoDlg::AskFitMode(int width, int height)
{
    const QString text = QString::fromUtf8("Картинка %1 x %2, а эмблема бывает 720 x 576 или 720 x 480.\n"
                                           "Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям "
                                           "или растянуть?\nОтвет запомнится до закрытия программы.")
                             .arg(width)
                             .arg(height);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(APPLICATION_TITLE), text, QMessageBox::NoButton, this);
    const std::pair<const char*, FitMode> answers[] = {
        {"Вписать", FitMode::Letterbox}, {"Обрезать", FitMode::Crop}, {"Растянуть", FitMode::Stretch}};
    std::vector<std::pair<QAbstractButton*, FitMode>> buttons;
    for (const auto& [label, mode] : answers)
        buttons.emplace_back(box.addButton(QString::fromUtf8(label), QMessageBox::AcceptRole), mode);
    QAbstractButton* cancel = box.addButton(QString::fromUtf8("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front().first));
    box.setEscapeButton(cancel);
    box.exec();
    for (const auto& [button, mode] : buttons)
        if (box.clickedButton() == button)
            return mode;
    return std::nullopt;
}

void CLogoDlg::OnBrowseImage()
{
    if (!BrowseFile(FILTER_IMAGE, m_job.m_strImagePath, m_job.m_strImageName))
        return;
    m_pPreviewPanel->ShowImageLogos(m_job.m_strImagePath);
    ReadImageVersion();
    UpdateData(false);
}

void CLogoDlg::OnBrowseBootLogo()
{
    BrowseLogo(LogoFilter(ChunkKind::BootLogo).c_str(), m_job.m_strBootPath, m_job.m_strBootName, LogoKind::Boot);
}

void CLogoDlg::OnBrowseMenuLogo()
{
    BrowseLogo(LogoFilter(ChunkKind::MenuLogo).c_str(), m_job.m_strMenuPath, m_job.m_strMenuName, LogoKind::Menu);
}

void CLogoDlg::OnBrowseRadioLogo()
{
    BrowseLogo(LogoFilter(ChunkKind::RadioLogo).c_str(), m_job.m_strRadioPath, m_job.m_strRadioName, LogoKind::Radio);
}

void CLogoDlg::OnBrowseBlockData()
{
    BrowseAndShow(DataFilter(ChunkKind::BlockData), m_job.m_strBlockDataPath, m_job.m_strBlockDataName);
}

void CLogoDlg::OnBrowseDefaultLang()
{
    BrowseAndShow(DataFilter(ChunkKind::DefaultLang), m_job.m_strLangPath, m_job.m_strLangName);
}

void CLogoDlg::OnBrowseDefaultDb()
{
    BrowseAndShow(DataFilter(ChunkKind::DefaultDb), m_job.m_strDbPath, m_job.m_strDbName);
}

// The update shows its boxes, its wait cursor and the box of a fatal encoder
// error through the job's user interface; the dialog stays open whatever the
// outcome.
// The logos now in the image are decoded again from the image as written.
// Each new logo is written from the bytes its preview shown was made from,
// never from the file read again: a preview still being made (or not yet
// asked for) is waited for first. A logo file changed since its preview was
// made is not written unseen: its preview is made again, nothing is written
// and the user is told.
void CLogoDlg::OnButtonUpdate()
{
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
    const bool done = m_job.Update().Ok();
    m_job.m_bootFile.reset();
    m_job.m_menuFile.reset();
    m_job.m_radioFile.reset();
    if (done)
        m_writtenFiles = ChosenFiles();
    m_pPreviewPanel->ShowImageLogos(m_job.m_strImagePath);
}

void CLogoDlg::TellPreviewsRedone(const std::vector<LogoKind>& kinds)
{
    QStringList names;
    for (LogoKind kind : kinds)
        names << Tr(KindName(kind));
    m_ui.MessageBox(Tr(TEXT_REDONE_BEFORE_UPDATE).arg(names.join(", ")).toStdString());
}

void CLogoDlg::OnButtonAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CLogoDlg::OnSysCommand(int nID)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
        OnButtonAbout();
}

void CLogoDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* about = menu.addAction(QString::fromUtf8(IDS_ABOUTBOX));
    about->setData(IDM_ABOUTBOX);
    if (const QAction* chosen = menu.exec(event->globalPos()))
        OnSysCommand(chosen->data().toInt());
}
