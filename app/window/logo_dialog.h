// The main dialog (template 102): the window side of an update job. The user
// picks the image, the logos and the data files, sees the image's version and
// runs the update as often as wanted.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QPoint>

#include "app/window/dialog_settings.h"
#include "app/window/window_thread_work.h"
#include "firmware/chunk_format.h"
#include "logo/logo_job.h"
#include "logo/picture_fit.h"
#include "logo/logos_in_image.h"

class CFileOpenDialog;
class CLogoPreviewPanel;
class QCheckBox;
class QContextMenuEvent;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;

// Command id of the About item in the dialog's context menu, which stands in
// for the system menu that Linux window managers do not let a program extend.
inline constexpr int IDM_ABOUTBOX = 0x0010;
// String 101, the text of that item (in the window's language).
inline constexpr const char* IDS_ABOUTBOX = "О программе Insignio…";

// Control ids of template 102.
inline constexpr int IDC_BUTTON_UPDATE = 1002;
inline constexpr int IDC_BROWSE_IMAGE = 1005;
inline constexpr int IDC_BROWSE_BOOT_LOGO = 1006;
inline constexpr int IDC_BROWSE_MENU_LOGO = 1007;
inline constexpr int IDC_BROWSE_RADIO_LOGO = 1008;
inline constexpr int IDC_IMAGE_NAME = 1009;
inline constexpr int IDC_BOOT_NAME = 1010;
inline constexpr int IDC_MENU_NAME = 1011;
inline constexpr int IDC_RADIO_NAME = 1012;
inline constexpr int IDC_BUTTON_ABOUT = 1014;
inline constexpr int IDC_VERSION = 1015;
inline constexpr int IDC_BROWSE_BLOCK_DATA = 1019;
inline constexpr int IDC_BLOCK_DATA_NAME = 1020;
inline constexpr int IDC_LANG_NAME = 1021;
inline constexpr int IDC_BROWSE_DEFAULT_LANG = 1022;
inline constexpr int IDC_DB_NAME = 1023;
inline constexpr int IDC_BROWSE_DEFAULT_DB = 1024;
// The hint under the rows, which names the picture formats the program reads.
inline constexpr int IDC_FORMATS_HINT = 1025;

class CLogoDlg : public QDialog {
public:
    // Message boxes go to UI and file choices to FILE_DIALOG. The dialog's
    // own job starts as JOB left it (the fields the command line filled).
    CLogoDlg(const CLogoJob& job, CUserInterface& ui, CFileOpenDialog& fileDialog, QWidget* parent = nullptr);
    // The fields lose their focus as the window's widgets go: what they say
    // then is no longer heard.
    ~CLogoDlg() override;

    // Shows the fields and runs the dialog modally until it is closed.
    int DoModal();
    // Takes the files the command line named (see TakeFilesOfCommandLine)
    // and writes every field into its control.
    void OnInitDialog();

    QWidget* GetDlgItem(int nId) const;

    void OnBrowseImage();
    void OnBrowseBootLogo();
    void OnBrowseMenuLogo();
    void OnBrowseRadioLogo();
    void OnBrowseBlockData();
    void OnBrowseDefaultLang();
    void OnBrowseDefaultDb();
    void OnButtonUpdate();
    void OnButtonAbout();
    void OnSysCommand(int nID);

    // "&ВЫХОД": reads the controls back into the fields and closes, after
    // asking when choices would be lost (see ConfirmLeave); not while an
    // update runs.
    void accept() override;
    // Escape and the window's close box: closes after the same question;
    // not while an update runs.
    void reject() override;
    // True when the window may close: no logo or data file is chosen that an
    // update has not written since, or the user answered that the choices
    // may go.
    bool ConfirmLeave();

    // The program's icon, also the window's.
    QIcon m_hIcon;

    // The job the dialog's fields show and its update runs.
    CLogoJob& Job() { return m_job; }
    const CLogoJob& Job() const { return m_job; }

    // The logos now in the image and the new ones, right of the template's controls.
    CLogoPreviewPanel& PreviewPanel() const { return *m_pPreviewPanel; }
    // "Лучшее качество": the best-quality search (m_bBest) instead of the
    // falling bit rates; off unless the command line asked for it.
    QCheckBox& BestQualityBox() const { return *m_pBestQuality; }
    // "Сохранить копию исходного образа": the update keeps the image as it
    // was beside it; on unless the command line said --backup=none.
    QCheckBox& KeepOriginalBox() const { return *m_pKeepOriginal; }

    // The field of a row (IDC_IMAGE_NAME ... IDC_DB_NAME) as if the user had
    // typed PATH into it and pressed Return: the path is taken with the checks
    // of its browse button ("" clears the row).
    void EnterPath(int nFieldId, const std::string& path);
    // A file dropped at POS (in the window's coordinates): the row there takes
    // it; an image dropped anywhere else fills the image's row.
    void DropFile(const std::string& path, QPoint pos);

    // Each row of the template that names a file.
    enum class RowKind { Image, Logo, Data };
    struct FileRow {
        int nBrowseId;
        int nFieldId;
        std::string CLogoJob::*path;
        std::string CLogoJob::*name;
        RowKind kind;
        ChunkKind chunk;       // the chunk a logo or data row fills
        LogoKind logo;         // the panel's row of a logo row
        const char* browseTip;  // the browse button's tool tip
    };
    // The rows in the template's order.
    static const FileRow FILE_ROWS[7];

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Between the fields and their controls: SAVE false shows the fields,
    // true reads the controls back.
    void UpdateData(bool bSaveAndValidate);
    // Lets the user choose the file of ROW with its browse button and takes it.
    void Browse(const FileRow& row);
    // ROW takes the file at PATH ("" for none) after the checks of its kind:
    // a logo picture of another size asks for its fit (refused, the row is
    // left as it was); an image is scanned, and one that is not valid is said
    // at once and keeps the update disabled; a typed or dropped path that is
    // no file is refused with a box. False when the row was left as it was.
    bool TakeFile(const FileRow& row, const std::string& path);
    void TakeImage(const std::string& path);
    // The box that says why the image at PATH is not valid.
    void SayImageIsNotValid(const std::string& path);
    void ConnectButton(int nId, void (CLogoDlg::*handler)());
    QLineEdit* FieldOf(const FileRow& row) const;
    // The filter of ROW's file dialog, in the window's language.
    std::string FilterOf(const FileRow& row) const;
    // True when the picture at PATH can be taken: of a logo's size, fitted
    // by the session's fit mode, or after the user chose one in AskFitMode.
    bool AcceptPictureSize(const std::string& path);
    // Asks how a picture of WIDTH x HEIGHT is fitted to the image's logo
    // size; nothing for "Отмена".
    std::optional<FitMode> AskFitMode(int width, int height);
    // The files the job came with from the command line, taken as if chosen
    // with their browse buttons.
    void TakeFilesOfCommandLine();
    // The version and logo format of the image chosen, when it is a valid
    // image, into the fields; false when it is not (the update stays disabled).
    bool ReadImage();
    // Every logo of the fields shown in the panel again.
    void ShowAllPreviews();
    // The logos and data files chosen, as a successful update wrote them.
    std::array<std::string, 6> ChosenFiles() const;
    // Says which new logos were made again because their file changed, and
    // that nothing was written.
    void TellPreviewsRedone(const std::vector<LogoKind>& kinds);
    // Runs WORK off the window's thread (see RunOffWindowThread) with the
    // template's controls and the boxes disabled and m_bBusy set: the window
    // is drawn and its previews go on, but nothing else can be started and
    // it does not close until the work has ended.
    void RunWithControlsDisabled(const std::function<void()>& work);

    const FileRow* RowWithField(int nFieldId) const;
    // The name the settings keep ROW's last folder under.
    static const char* SettingsKey(const FileRow& row);
    void ShowDataRoom(const FileRow& row);

    // The job's user interface: the dialog's, called on the window's thread
    // also while the update runs on another.
    CWindowThreadInterface m_jobInterface;
    CLogoJob m_job;
    CDialogSettings m_settings;
    CUserInterface& m_ui;
    CFileOpenDialog& m_fileDialog;
    CLogoPreviewPanel* m_pPreviewPanel;
    QCheckBox* m_pBestQuality;
    QCheckBox* m_pKeepOriginal;
    // ChosenFiles at the last successful update; none written at first.
    std::array<std::string, 6> m_writtenFiles;
    // The logo frame of the image chosen: from its logos that decode; none
    // when no image is chosen or none of its logos decodes.
    std::optional<LogoFrame> m_imageFrame;
    // Why the scan refused the image chosen; none when it passed (or no
    // image is chosen).
    std::optional<Failure> m_imageScanFailure;
    // Where each kind's chunk lies in the image chosen, for the data rows' rooms.
    std::array<ChunkLocation, CHUNK_KIND_COUNT> m_dataRooms{};
    // True while a path is being taken: the field losing its focus to a box
    // takes nothing.
    bool m_bTaking = false;
    // True from the press of "ОБНОВИТЬ" until its update has ended, and while
    // other work runs off the window's thread.
    bool m_bBusy = false;
};
