#include "platform/qt/qt_interface.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

void CQtInterface::MessageBox(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(APPLICATION_TITLE), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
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
