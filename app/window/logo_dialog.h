// The main dialog (template 102): the window side of an update job. The user
// picks the image, the logos and the data files, sees the image's version and
// runs the update as often as wanted.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>

#include "logo/logo_job.h"
#include "logo/picture_fit.h"
#include "logo/logos_in_image.h"

class CFileOpenDialog;
class CLogoPreviewPanel;
class QCheckBox;
class QContextMenuEvent;

// Command id of the About item in the dialog's context menu, which stands in
// for the system menu that Linux window managers do not let a program extend.
inline constexpr int IDM_ABOUTBOX = 0x0010;
// String 101, the text of that item.
inline constexpr const char* IDS_ABOUTBOX = "关于 Insignio(&A)...";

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

class CLogoDlg : public QDialog {
public:
    // Message boxes go to UI and file choices to FILE_DIALOG. The dialog's
    // own job starts as JOB left it (the fields the command line filled).
    CLogoDlg(const CLogoJob& job, CUserInterface& ui, CFileOpenDialog& fileDialog, QWidget* parent = nullptr);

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
    // asking when choices would be lost (see ConfirmLeave).
    void accept() override;
    // Escape and the window's close box: closes after the same question.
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

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Between the fields and their controls: SAVE false shows the fields,
    // true reads the controls back.
    void UpdateData(bool bSaveAndValidate);
    // Lets the user choose a file; on confirmation PATH gets its full path and
    // NAME its name without folder. False when the user cancelled.
    bool BrowseFile(const char* filter, std::string& path, std::string& name);
    // BrowseFile, and the fields shown again when a file was chosen.
    void BrowseAndShow(const char* filter, std::string& path, std::string& name);
    void ConnectButton(int nId, void (CLogoDlg::*handler)());
    // BrowseAndShow for a logo, whose new picture the panel then shows.
    void BrowseLogo(const char* filter, std::string& path, std::string& name, LogoKind kind);
    // True when the picture at PATH can be taken: of a logo's size, fitted
    // by the session's fit mode, or after the user chose one in AskFitMode.
    bool AcceptPictureSize(const std::string& path);
    // Asks how a picture of WIDTH x HEIGHT is fitted; nothing for "Отмена".
    std::optional<FitMode> AskFitMode(int width, int height);
    // The files the job came with from the command line, taken as if chosen
    // with their browse buttons.
    void TakeFilesOfCommandLine();
    // The version of the image chosen, when it can be read, into the fields.
    void ReadImageVersion();
    // Every logo of the fields shown in the panel again.
    void ShowAllPreviews();
    // The logos and data files chosen, as a successful update wrote them.
    std::array<std::string, 6> ChosenFiles() const;
    // Says which new logos were made again because their file changed, and
    // that nothing was written.
    void TellPreviewsRedone(const std::vector<LogoKind>& kinds);

    CLogoJob m_job;
    CUserInterface& m_ui;
    CFileOpenDialog& m_fileDialog;
    CLogoPreviewPanel* m_pPreviewPanel;
    QCheckBox* m_pBestQuality;
    // ChosenFiles at the last successful update; none written at first.
    std::array<std::string, 6> m_writtenFiles;
};
