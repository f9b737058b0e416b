#pragma once
// The white toolbar strip every framework screen carries across its top, built from named
// parts: Panel_ToolBar (37 high) holding Panel_TopToolBar (a 5-pixel margin), ToolBar1 (the
// buttons) and Bevel_Panel (a line along the bottom).

#include "widgets/controls.h"
#include "widgets/form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace framework {

struct ToolbarParts {
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
};

// The strip goes on top of `form`; the returned body widget fills the rest of the client area.
inline QFrame* makeWhitePanel(QWidget* parent)
{
    auto* p = new QFrame(parent);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, Qt::white);
    p->setPalette(pal);
    return p;
}

inline QWidget* buildToolbarStrip(widgets::Form* form, ToolbarParts& t, int buttonHeight = 26)
{
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    t.Panel_ToolBar = makeWhitePanel(form);
    t.Panel_ToolBar->setFixedHeight(37);
    auto* v = new QVBoxLayout(t.Panel_ToolBar);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    t.Panel_TopToolBar = makeWhitePanel(t.Panel_ToolBar);
    t.Panel_TopToolBar->setFixedHeight(5);
    v->addWidget(t.Panel_TopToolBar);
    t.ToolBar1 = makeWhitePanel(t.Panel_ToolBar);
    t.ToolBar1->setFixedHeight(30);
    auto* h = new QHBoxLayout(t.ToolBar1);
    h->setContentsMargins(1, 0, 0, 4);
    h->setSpacing(0);
    h->addStretch(1);
    (void)buttonHeight;
    v->addWidget(t.ToolBar1);
    t.Bevel_Panel = new QFrame(t.Panel_ToolBar);
    t.Bevel_Panel->setFrameShape(QFrame::HLine);
    t.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    t.Bevel_Panel->setFixedHeight(2);
    v->addWidget(t.Bevel_Panel);
    outer->addWidget(t.Panel_ToolBar);
    auto* body = new QWidget(form);
    outer->addWidget(body, 1);
    return body;
}

inline void addToToolbar(ToolbarParts& t, QWidget* w)
{
    auto* h = static_cast<QHBoxLayout*>(t.ToolBar1->layout());
    w->setParent(t.ToolBar1);
    h->insertWidget(h->count() - 1, w);
}

inline QWidget* addDivider(ToolbarParts& t, int width = 8)
{
    auto* d = new QWidget(t.ToolBar1);
    d->setFixedSize(width, 26);
    addToToolbar(t, d);
    return d;
}

} // namespace framework
