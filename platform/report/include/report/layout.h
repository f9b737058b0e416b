#pragma once
// A prepared report: pages of placed band instances, each with its placed printables, texts
// resolved and positions in report pixels (96 per inch) from the paper's top left corner.
// Items point back at the printables they came from, so a layout is valid while its report
// stays unchanged.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace report {

class Band;
class Printable;

struct PlacedItem {
    const Printable* source = nullptr;
    QRectF rect;
    QString text;      // texts only; wrapped lines are separated by '\n'
    bool clip = false; // the text is wider than its printable and must be cut
};

struct PlacedBand {
    const Band* band = nullptr;
    QRectF rect;
    std::vector<PlacedItem> items;
};

struct Page {
    int number = 0; // from 1
    // The dataset row whose detail opens the page (from 0); -1 when no row does (no dataset,
    // or none left). With the number, all it takes to lay the page out again.
    int firstRow = -1;
    std::vector<PlacedBand> bands;

    // Every text of the page in painting order.
    QStringList texts() const;
};

struct Layout {
    QString title;
    QSizeF pageSize; // report pixels, as the paper stands
    bool landscape = false;
    // What date-time printables show: taken once, so that every page of a preparation agrees.
    QString printedAt;
    std::vector<Page> pages;

    // Every text of a page in painting order (a test's view of what is printed).
    QStringList texts(int page) const;
    // The first item on a page that came from the printable with this name.
    const PlacedItem* find(int page, const QString& name) const;
    // Every item on every page that came from the printable with this name.
    std::vector<const PlacedItem*> findAll(const QString& name) const;
};

} // namespace report
