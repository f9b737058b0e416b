#pragma once
// The module's error window and its application-wide exception handler: an escaped error is
// shown as the message the server has for it, never as its raw text, which stays at hand for
// "Copiar informações técnicas". An error of the online accounting opens the inconsistency
// review instead.

#include "widgets/controls.h"
#include "widgets/form.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QString>

#include <exception>

class TF_Erro : public widgets::Form {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* owner = nullptr);
    ~TF_Erro() override;

    // Components, in declaration order.
    QLabel* Image1;
    widgets::SpeedButton* SpeedButton1;
    QLabel* Image2;
    QPlainTextEdit* Memo1;
    widgets::PopupMenu* PopupMenu1;
    widgets::MenuItem* Copiarinformaestcnicas1;
    widgets::MenuItem* Fechar1;

    // Technical text of the error last shown; what the copy command hands to support.
    QString sMensagemTecnica;

    // The application-wide handler. Never throws: when it cannot do its own work it still
    // shows what it can (see erro.cpp).
    void Translate(QObject* Sender, std::exception_ptr E);
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // The artwork, 24-bit as the window was designed with: background 479 x 209, icon 48 x 49.
    static QImage fundo();
    static QImage icone();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void ramoNormal(const QString& texto);
    void ramoContabil(const QString& texto);
    // Shows the window with a message of our own when the server's could not be had.
    void exibeSubstituta(const QString& mensagem, const QString& tecnica);
    // Shows the window modally, or, when it is already on screen, a message box instead.
    void exibe(const QString& mensagem, const QString& tecnica);
    void defineMensagem(const QString& texto);

    int profundidade_ = 0; // nested calls of Translate
};

namespace errors {

// The text an error carries, with whatever could be a secret (a role password, a PASSWORD=
// parameter) masked: this text is shown, copied and sent to the server.
QString textoTecnico(std::exception_ptr e);
QString semSegredos(QString texto);

// Texts of our own in the user's language (1 Portuguese, 2 Spanish, 3 English).
int idiomaAtual();

} // namespace errors
