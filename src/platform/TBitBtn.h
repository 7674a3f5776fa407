#pragma once

#include <QPushButton>

// A push button with a glyph. The OK and Cancel kinds bring their glyph, a caption and a modal
// result; pressing a button with a modal result sets it on its form, which ends a modal showing.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(TKind Kind READ Kind WRITE setKind)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
public:
    enum TKind { bkCustom, bkOK, bkCancel };
    Q_ENUM(TKind)

    explicit TBitBtn(QWidget *parent = nullptr);

    TKind Kind() const { return m_kind; }
    void setKind(TKind kind);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

private:
    TKind m_kind = bkCustom;
    int m_modalResult = 0;
};
