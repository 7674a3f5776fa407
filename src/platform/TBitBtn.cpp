/*
 * Carries a button press to the form around it. The click handler reads the result at press time
 * and climbs the parents to a TForm, whose setModalResult quits its modal loop if one is running.
 */
#include "TBitBtn.h"

#include "TForm.h"

#include <QIcon>

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent) {
    setIconSize(QSize(18, 18));
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_modalResult == 0)
            return;
        // Stops at the nearest form: forms are themselves children of the main form, so climbing
        // on would set the result there too.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *form = qobject_cast<TForm *>(w)) {
                form->setModalResult(m_modalResult);
                break;
            }
        }
    });
}

void TBitBtn::setKind(TKind kind) {
    m_kind = kind;
    // Each glyph has a drawn disabled variant beside it (name with "-disabled").
    auto glyph = [](const QString &name) {
        QIcon icon;
        icon.addFile(QStringLiteral(":/glyphs/%1.png").arg(name), QSize(18, 18), QIcon::Normal);
        icon.addFile(QStringLiteral(":/glyphs/%1-disabled.png").arg(name), QSize(18, 18),
                     QIcon::Disabled);
        return icon;
    };
    switch (kind) {
    case bkOK:
        setIcon(glyph(QStringLiteral("ok")));
        setText(QStringLiteral("OK"));
        setDefault(true);
        m_modalResult = mrOk;
        break;
    case bkCancel:
        setIcon(glyph(QStringLiteral("cancel")));
        setText(QStringLiteral("Cancel"));
        m_modalResult = mrCancel;
        break;
    // Leaves icon, caption and result as they were, including those of an earlier kind.
    case bkCustom:
        break;
    }
}
