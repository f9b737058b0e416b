#pragma once
// Every message box and input box of the module goes through here, so tests can answer
// them without a display while production shows the real Qt dialogs.

#include <QString>
#include <QWidget>

#include <functional>

namespace widgets {

enum class MsgType { Warning, Error, Information, Confirmation };

// Buttons and results, as flags (the results are single buttons).
enum Button : int {
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
};

struct MessageRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    MsgType type = MsgType::Information;
    int buttons = Ok;
    int defaultButton = 0;
};

struct InputRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString prompt;
    QString defaultText;
};

class Dialogs {
public:
    // Shows a message box and returns the button pressed (Cancel, or No when there is no
    // Cancel, when the box is closed without a choice).
    static int message(const MessageRequest& r);
    static int message(const QString& text, MsgType type = MsgType::Information, int buttons = Ok,
                       QWidget* parent = nullptr, const QString& caption = {});
    // The input box: returns the text typed, or the default text when cancelled.
    static QString input(const InputRequest& r);
    static QString input(const QString& caption, const QString& prompt, const QString& defaultText = {},
                         QWidget* parent = nullptr);

    // Tests install answerers; production leaves them empty.
    using MessageAnswer = std::function<int(const MessageRequest&)>;
    using InputAnswer = std::function<QString(const InputRequest&)>;
    static void setMessageAnswer(MessageAnswer a);
    static void setInputAnswer(InputAnswer a);
};

} // namespace widgets
