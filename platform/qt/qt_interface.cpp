/*
 * Shows messages and the wait cursor through Qt; MessageBox passes an empty Failure to FailureBox,
 * so both build the same box.
 */
#include "platform/qt/qt_interface.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QString>

void CQtInterface::MessageBox(const std::string& text)
{
    FailureBox(text, Failure{});
}

// The cause, when there is one, is the box's informative text under the message.
void CQtInterface::FailureBox(const std::string& text, const Failure& cause)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(APPLICATION_TITLE), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (!cause.reason.empty()) {
        box.setInformativeText(QString::fromStdString(cause.Describe()));
        // Qt creates this label only once informative text is set, and the box's own text format
        // does not reach it; without this step a reason containing tags could show as markup.
        if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
            informative->setTextFormat(Qt::PlainText);
    }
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
