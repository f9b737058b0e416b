#pragma once
// The two page layouts the listings are printed on: A4 with the company logo and the title
// in the page header, and a footer with the product line, the issue date and time and the
// page number. TF_Relatorio_Default prints nothing for an empty dataset; the *5 layout
// prints its page regardless.

#include "report/report.h"

class TF_Relatorio_Default : public report::Report {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default(QObject* owner = nullptr);

    report::Band* QRBand2;         // page header
    report::Band* QRBand4;         // page footer
    report::Image* QRImage1;       // company logo
    report::Label* QRLabel1;       // report title
    report::Shape* QRShape1;
    report::Shape* QRShape2;
    report::Label* QRLabel4;
    report::Label* QRLabel5;
    report::SystemData* QRSysData1; // date and time of printing
    report::Label* QRLabel6;
    report::SystemData* QRSysData2; // page number

    void F_Relatorio_DefaultBeforePrint(report::Report& sender, bool& printReport);

protected:
    void CarregaLogotipo();
};

class TF_Relatorio_Default5 : public report::Report {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default5(QObject* owner = nullptr);

    report::Band* QRBand2; // page header
    report::Band* QRBand4; // page footer
    report::Label* QRLabel4;
    report::Label* QRLabel5;
    report::SystemData* QRSysData1; // date and time of printing
    report::Label* QRLabel6;
    report::SystemData* QRSysData2; // page number
    report::Label* QRLabel1;        // report title
    report::Image* QRImage1;        // company logo
    report::Shape* QRShape2;
    report::Shape* ShapeRodape;

    void QuickRepBeforePrint(report::Report& sender, bool& printReport);
    void QRBand2BeforePrint(report::Band& sender, bool& printBand);

protected:
    void CarregaLogotipo();
};

namespace framework {

// Puts the company's logo into the image once per report: an enabled image whose tag is
// still 0 gets the logo (or loses its picture when there is none) and tag 1.
void carregaLogotipo(report::Image& image);

// The module's short date format (written the way the module writes it, "dd/mm/yyyy") as a
// Qt date format.
QString formatoDataQt();

} // namespace framework
