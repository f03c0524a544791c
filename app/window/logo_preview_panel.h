// The panel on the right of the main dialog: for each logo the picture now in
// the chosen image and the new logo as it will be written, each a thumbnail
// that opens a full-size view, with the bytes used of the chunk's room (and,
// for a new logo, the encoder's attempts and the luma PSNR). Decoding and
// encoding run on worker threads; the window never waits for them.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QWidget>

#include "logo/logo_preview.h"
#include "logo/logos_in_image.h"
#include "platform/file_io.h"

// The name of a logo's row, in the original's words (the dialog and the
// panel translate it where they show it).
const char* LogoKindTitle(LogoKind kind);

class QFileSystemWatcher;
class QLabel;
class QToolButton;

class CLogoPreviewPanel : public QWidget {
public:
    // Makes the new logo of a picture or stream file, as read, for a chunk
    // whose stream may have NSTREAMROOM bytes with SETTINGS, in an image whose
    // logos are MPEG-1 when BMPEG1LOGOS (a ready MPEG-1 stream is then taken);
    // runs on a worker thread.
    using NewLogoPreviewer = std::function<Result<LogoPreview>(const LogoFileContent& file, uint32_t nStreamRoom,
                                                               const LogoEncodingSettings& settings, bool bMpeg1Logos)>;

    // Thumbnails of a 4:3 screen's shape.
    static constexpr int THUMBNAIL_WIDTH = 80;
    static constexpr int THUMBNAIL_HEIGHT = 60;
    // The panel's width at the dialog's font on a screen of 96 dots per inch;
    // see Width.
    static constexpr int PANEL_WIDTH = 360;

    explicit CLogoPreviewPanel(QWidget* parent);
    // Waits for the workers still running.
    ~CLogoPreviewPanel() override;

    // The width the panel needs at its font: PANEL_WIDTH, or more where a
    // larger font needs more for the rows' titles and the lines under the
    // thumbnails.
    int Width() const { return m_nWidth; }

    // New logos are made by PREVIEWER from now on (the update's own encoding
    // by default).
    void SetNewLogoPreviewer(NewLogoPreviewer previewer);
    // New logos are encoded as an update with SETTINGS would encode them;
    // those already shown are made again when the fit, NTSC or best choice
    // changes.
    void SetEncodingSettings(LogoEncodingSettings settings);

    // Decodes the logos of the image at PATH ("" for none) and shows them as
    // the logos now in the image; new logos already chosen are made again
    // for the rooms of this image.
    void ShowImageLogos(const std::string& path);
    // Makes and shows the new logo of KIND from the picture or ready stream
    // at PATH ("" for none).
    void ShowNewLogo(LogoKind kind, const std::string& path);

    // The widgets of one logo's row, for tests and screenshots.
    QToolButton* CurrentThumbnail(LogoKind kind) const;
    QToolButton* NewThumbnail(LogoKind kind) const;
    QLabel* CurrentText(LogoKind kind) const;
    QLabel* NewText(LogoKind kind) const;
    QLabel* RowTitle(LogoKind kind) const { return RowOf(kind).title; }
    // The reason the image shown is not valid (hidden for a valid one).
    QLabel* ImageProblem() const { return m_pImageProblem; }
    // True while a worker is decoding or encoding, until its result is shown.
    bool IsBusy() const;
    // Handles the window's events, but not the user's input, until no worker
    // is running.
    void WaitUntilIdle();

    // The file of the new logo of KIND as ShowNewLogo last named it.
    const std::string& NewLogoPath(LogoKind kind) const { return RowOf(kind).strNewPath; }
    // That file as it was read for the new logo shown: the bytes its preview
    // was made from. None while it is being made, when none was asked for, or
    // when there is nothing to make it for (no image, or no chunk of KIND).
    SharedLogoFile NewLogoFile(LogoKind kind) const { return RowOf(kind).shownFile; }

    // The new logos whose file changed on disk since their preview was asked
    // for are made again; returns their kinds (none when every preview shown
    // or being made is of the files as they are now). The chosen files are
    // also watched, and a change redoes the preview as soon as it is seen.
    std::vector<LogoKind> RedoChangedNewLogos();

    // What identifies a file's contents without reading it: its identity,
    // size and modification and change times (the change time moves with
    // every write and cannot be set back); nothing for a file that is not there.
    using FileStamp = std::optional<FileState>;

private:
    struct Shown {
        QImage picture;  // at the screen's shape; null when there is none
        QString text;    // at most two lines under the thumbnail
        QString details;  // the whole story, as the text's tool tip
        QString caption;
    };
    struct Row {
        QLabel* title = nullptr;
        QToolButton* current = nullptr;
        QToolButton* next = nullptr;
        QLabel* currentText = nullptr;
        QLabel* nextText = nullptr;
        Shown currentShown;
        Shown nextShown;
        std::string strNewPath;
        // The file as it was when its new logo was asked for.
        FileStamp newStamp;
        // What the new logo shown was made from.
        SharedLogoFile shownFile;
        // Which request the new logo shown belongs to: older results are dropped.
        int nNewGeneration = 0;
    };

    void BuildRow(LogoKind kind, int gridRow);
    void ShowRowTitle(LogoKind kind);
    // Why the image at PATH is not valid, above the rows; hidden for no REASON.
    void ShowImageProblem(const QString& path, const QString& reason);
    void MakeNewLogo(LogoKind kind);
    // What a new logo without a chunk's room to be made for says, as the
    // image shown stands.
    const char* WaitingText() const;
    // Watches exactly the files of the new logos chosen.
    void WatchChosenFiles();
    void OnChosenFileChanged(const std::string& path);
    // Runs WORK on a worker thread, then what it returns on the window's thread.
    void RunInBackground(std::function<std::function<void()>()> work);
    void ShowPicture(QToolButton* button, QLabel* text, Shown& target, Shown shown);
    void OpenFullSizeView(const Shown& shown);
    Row& RowOf(LogoKind kind) { return m_rows[static_cast<std::size_t>(kind)]; }
    const Row& RowOf(LogoKind kind) const { return m_rows[static_cast<std::size_t>(kind)]; }

    // The width of the lines under a thumbnail, and of the panel (see Width).
    int m_nTextWidth;
    int m_nWidth;
    std::array<Row, 3> m_rows;
    NewLogoPreviewer m_previewer;
    LogoEncodingSettings m_settings;
    // The stream room of each logo chunk of the image shown; none while no
    // image has been read or when it has no such chunk.
    std::array<std::optional<uint32_t>, 3> m_streamRooms;
    // The height of each logo chunk's frame (576 PAL, 480 NTSC): its logo's,
    // or the image's other logos' when it does not decode.
    std::array<std::optional<int>, 3> m_frameHeights;
    // The logos of the image shown are MPEG-1 (see AreMpeg1Logos).
    bool m_bMpeg1Logos = false;
    // Where the image shown is: none or one that is not valid, being read, or
    // read (its logo chunks' rooms known, and a kind without one lacking).
    enum class ImageLogos { None, Reading, Read };
    ImageLogos m_imageLogos = ImageLogos::None;
    int m_nImageGeneration = 0;
    QLabel* m_pImageProblem;
    QFileSystemWatcher* m_pWatcher;

    // The workers whose results have not been handled yet.
    std::list<std::thread> m_workers;
    std::atomic<int> m_nRunning = 0;
};
