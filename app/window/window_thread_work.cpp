/*
 * Lets a job run on a worker thread while its user interface calls are made on the window's
 * thread. RunOffWindowThread starts the worker and handles events until it ends. Those events
 * include the calls that CWindowThreadInterface queues through OnWindowThread, so a worker blocked
 * in such a call gets on only while the window's thread is handling events.
 */
#include "app/window/window_thread_work.h"

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

CWindowThreadInterface::CWindowThreadInterface(CUserInterface& target, QObject& context)
    : m_target(target), m_context(context)
{
}

void CWindowThreadInterface::OnWindowThread(const std::function<void()>& call)
{
    // A blocking queued call to the caller's own thread would deadlock, so that case calls
    // directly.
    if (QThread::currentThread() == m_context.thread())
        call();
    else
        QMetaObject::invokeMethod(&m_context, call, Qt::BlockingQueuedConnection);
}

void CWindowThreadInterface::MessageBox(const std::string& text)
{
    // Capturing by reference is enough, as OnWindowThread returns only after the call has run.
    OnWindowThread([&] { m_target.MessageBox(text); });
}

void CWindowThreadInterface::SuccessBox(const std::string& text)
{
    OnWindowThread([&] { m_target.SuccessBox(text); });
}

void CWindowThreadInterface::PictureSizeBox(const std::string& text)
{
    OnWindowThread([&] { m_target.PictureSizeBox(text); });
}

void CWindowThreadInterface::FailureBox(const std::string& text, const Failure& cause)
{
    OnWindowThread([&] { m_target.FailureBox(text, cause); });
}

void CWindowThreadInterface::ShowLoggedError(const std::string& text)
{
    OnWindowThread([&] { m_target.ShowLoggedError(text); });
}

void CWindowThreadInterface::ShowNothingWritten(const std::string& imagePath)
{
    OnWindowThread([&] { m_target.ShowNothingWritten(imagePath); });
}

void CWindowThreadInterface::ShowProgress(const std::string& line)
{
    OnWindowThread([&] { m_target.ShowProgress(line); });
}

void CWindowThreadInterface::ShowEncoderText(std::string_view text)
{
    OnWindowThread([&] { m_target.ShowEncoderText(text); });
}

void CWindowThreadInterface::ShowReport(const std::vector<std::string>& lines)
{
    OnWindowThread([&] { m_target.ShowReport(lines); });
}

void CWindowThreadInterface::BeginWaitCursor()
{
    OnWindowThread([&] { m_target.BeginWaitCursor(); });
}

void CWindowThreadInterface::EndWaitCursor()
{
    OnWindowThread([&] { m_target.EndWaitCursor(); });
}

// The end of the work is a posted event, which wakes the wait. The events are
// handled by processEvents rather than a nested event loop, which would end
// at once once the application has been told to quit while the work still
// waits for a box.
void RunOffWindowThread(const std::function<void()>& work)
{
    QObject wakeUp;
    std::atomic<bool> ended = false;
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // across.
            thrown = std::current_exception();
        }
        // Set before the event is posted: the other way round, the loop could wake, still read
        // false and wait again with nothing left to wake it.
        ended = true;
        QMetaObject::invokeMethod(&wakeUp, [] {}, Qt::QueuedConnection);
    });
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The loop may see the flag before the worker has posted its event, so the join keeps wakeUp
    // alive until then.
    worker.join();
    if (thrown)
        std::rethrow_exception(thrown);
}
