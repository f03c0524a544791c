#include "platform/qt/qt_interface.h"

#include <QApplication>
#include <QGridLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>
#include <QStringList>

#include <utility>

#include "platform/qt/qt_translations.h"

namespace {

// Wide enough that a window manager's title bar shows the whole caption
// beside its buttons even over a one-word message.
constexpr int MINIMUM_BOX_WIDTH = 320;

// A message box sizes itself to its text; a spacer in its layout's last row
// keeps it at least this wide (QMessageBox ignores a minimum width).
void KeepWide(QMessageBox& box)
{
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MINIMUM_BOX_WIDTH, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

CQtInterface::CQtInterface(Translator translator) : m_translate(std::move(translator))
{
    if (!m_translate)
        m_translate = [](const std::string& text) { return TranslateMessageText("Messages", text); };
}

void CQtInterface::MessageBox(const std::string& text)
{
    FailureBox(text, Failure{});
}

void CQtInterface::SuccessBox(const std::string& text)
{
    ShowBox(true, text, QString());
}

void CQtInterface::PictureSizeBox(const std::string& text)
{
    if (m_heldSizeText)
        ShowBox(false, *m_heldSizeText, QString());
    m_heldSizeText = text;
}

void CQtInterface::FailureBox(const std::string& text, const Failure& cause)
{
    QStringList details;
    if (m_heldSizeText)
        details << m_translate(*std::exchange(m_heldSizeText, std::nullopt));
    if (!cause.reason.empty()) {
        const QString reason = m_translate(cause.reason);
        details << (cause.path.empty() ? reason : QString::fromStdString(cause.path) + ": " + reason);
    }
    ShowBox(false, text, details.join('\n'));
}

void CQtInterface::ShowBox(bool success, const std::string& text, const QString& details)
{
    QMessageBox box(success ? QMessageBox::Information : QMessageBox::Warning, QString::fromUtf8(APPLICATION_TITLE),
                    m_translate(text), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setInformativeText(details);
        if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
            informative->setTextFormat(Qt::PlainText);
    }
    // Qt's own translation leaves the button's word as it is in English.
    box.button(QMessageBox::Ok)->setText(m_translate("OK"));
    KeepWide(box);
    box.exec();
}

void CQtInterface::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtInterface::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}
