#include "widgets/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace widgets {

namespace {
Dialogs::MessageAnswer& messageAnswer()
{
    static Dialogs::MessageAnswer a;
    return a;
}
Dialogs::InputAnswer& inputAnswer()
{
    static Dialogs::InputAnswer a;
    return a;
}

QString defaultCaption(MsgType t)
{
    switch (t) {
    case MsgType::Warning: return QStringLiteral("Atenção");
    case MsgType::Error: return QStringLiteral("Erro");
    case MsgType::Confirmation: return QStringLiteral("Confirmação");
    case MsgType::Information: break;
    }
    return QStringLiteral("Informação");
}
} // namespace

void Dialogs::setMessageAnswer(MessageAnswer a) { messageAnswer() = std::move(a); }
void Dialogs::setInputAnswer(InputAnswer a) { inputAnswer() = std::move(a); }

int Dialogs::message(const MessageRequest& r)
{
    if (messageAnswer()) return messageAnswer()(r);
    QMessageBox box(r.parent);
    switch (r.type) {
    case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgType::Information: box.setIcon(QMessageBox::Information); break;
    }
    box.setWindowTitle(r.caption.isEmpty() ? defaultCaption(r.type) : r.caption);
    box.setText(r.text);
    struct Map {
        int ours;
        QMessageBox::StandardButton qt;
    };
    static const Map map[] = {{Yes, QMessageBox::Yes}, {No, QMessageBox::No}, {Ok, QMessageBox::Ok},
                              {Cancel, QMessageBox::Cancel}};
    for (const auto& m : map)
        if (r.buttons & m.ours) box.addButton(m.qt);
    for (const auto& m : map)
        if (r.defaultButton == m.ours) box.setDefaultButton(m.qt);
    const int res = box.exec();
    for (const auto& m : map)
        if (res == m.qt) return m.ours;
    return (r.buttons & Cancel) ? Cancel : ((r.buttons & No) ? No : Ok);
}

int Dialogs::message(const QString& text, MsgType type, int buttons, QWidget* parent, const QString& caption)
{
    MessageRequest r;
    r.parent = parent;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.caption = caption;
    return message(r);
}

QString Dialogs::input(const InputRequest& r)
{
    if (inputAnswer()) return inputAnswer()(r);
    bool ok = false;
    const QString s = QInputDialog::getText(r.parent, r.caption, r.prompt, QLineEdit::Normal, r.defaultText, &ok);
    return ok ? s : r.defaultText;
}

QString Dialogs::input(const QString& caption, const QString& prompt, const QString& defaultText, QWidget* parent)
{
    InputRequest r;
    r.parent = parent;
    r.caption = caption;
    r.prompt = prompt;
    r.defaultText = defaultText;
    return input(r);
}

} // namespace widgets
