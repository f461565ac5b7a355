#include "LongWordWrap.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

namespace
{
// The label's text as one paragraph for QTextLayout, which takes a line feed as a line separator
// only in this form.
QString layoutText(const QLabel* label)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

QRect textArea(const QLabel* label)
{
    const int margin = label->margin();
    return label->contentsRect().adjusted(margin, margin, -margin, -margin);
}
} // namespace

LongWordWrap::LongWordWrap(QLabel* label)
    : QObject(label)
    , m_label(label)
{
    // The width is the layout's to give: a long word no longer sets the smallest width.
    m_label->setMinimumWidth(1);
    m_label->installEventFilter(this);
}

qreal LongWordWrap::layOut(QTextLayout& layout, qreal width)
{
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Lines spaced as QPainter::drawText spaces them for QLabel: the font's leading between them
    // (negative in some fonts), each line on a whole pixel.
    const qreal leading = QFontMetricsF(layout.font()).leading();
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
    }
    layout.endLayout();
    return std::max(height, qreal(0));
}

bool LongWordWrap::isPlainText() const
{
    if (m_label->frameShape() != QFrame::NoFrame)
        return false; // its frame is QLabel's to draw
    const Qt::TextFormat format = m_label->textFormat();
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(m_label->text()));
}

void LongWordWrap::fit()
{
    const QRect area = textArea(m_label);
    if (!m_label->wordWrap() || !isPlainText() || area.width() <= 0)
        return;
    QTextLayout layout(layoutText(m_label), m_label->font());
    const int textHeight = int(std::ceil(layOut(layout, area.width())));
    const int height = textHeight + m_label->height() - area.height();
    if (m_label->minimumHeight() != height)
        m_label->setMinimumHeight(height);
    m_label->update();
}

void LongWordWrap::paint()
{
    const QRect area = textArea(m_label);
    QTextLayout layout(layoutText(m_label), m_label->font());
    QTextOption option(m_label->alignment() & Qt::AlignHorizontal_Mask);
    option.setTextDirection(m_label->layoutDirection());
    layout.setTextOption(option);
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    if (m_label->alignment() & Qt::AlignBottom)
        top += area.height() - height;
    else if (m_label->alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    QPainter painter(m_label);
    painter.setPen(m_label->palette().color(m_label->foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

bool LongWordWrap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_label)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        // Before the label is shown its width and font are not yet the layout's and the sheet's.
        if (m_label->isVisible())
            fit();
        return false;
    case QEvent::Paint:
        if (!m_label->wordWrap() || !isPlainText())
            return false;
        paint();
        return true;
    default:
        return false;
    }
}
