#pragma once

#include <QObject>

class QEvent;
class QLabel;
class QTextLayout;

// Lets a word-wrapped label break a word that is wider than its line, such as a long path, inside
// itself: QLabel breaks only where the text allows it and lets such a word run past its edge (or
// widens its window), so part of it is never seen. The label stays a plain QLabel; this filter paints
// its plain text laid out at word boundaries where they fit and anywhere where they do not, and keeps
// the label's minimum height at what that text needs at its width, so that its window grows to show
// every line. Rich text, and a label with a frame, are left to QLabel.
class LongWordWrap : public QObject
{
    Q_OBJECT
public:
    // Watches `label`, which owns this filter.
    explicit LongWordWrap(QLabel* label);

    // Sets the label's minimum height to what its text needs at its width. The label's window calls
    // it when it shows (the label's width and font are then the layout's and the sheet's) and after a
    // new text (QLabel::setText sends the label no event of its own); later resizes call it themselves.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Plain text without a frame: what this filter lays out and paints itself.
    bool isPlainText() const;
    // Lays `layout` out in lines of `width` pixels, as the label shows its text; its height.
    static qreal layOut(QTextLayout& layout, qreal width);
    void paint();

    QLabel* m_label;
};
