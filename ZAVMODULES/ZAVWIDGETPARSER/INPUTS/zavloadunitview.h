#pragma once
// The load unit of a host display ("LoadUnitView"), drawn to scale: a rectangle of "szx" by "szy"
// units divided into cells, one per row of the element's data container (fields LDXSTP, LDYSTP,
// LDXEXP, LDYEXP for the geometry, BC for the colour, LDCELL, TEXT, BMEN and BMEN_ME for the
// texts, Picture for a cell picture, AUSW for the selection). The cells sit inside a stepped
// shadow frame; a click on a cell picks it: "AUSW" of its row becomes "1" and the display goes to
// the host at once with that row as the view's return data. A cell selected when the display
// arrives, or an earlier pick, blocks further picks. The magnifier icon (or, read-only, any
// click on the grid) opens an enlarged copy in a modal pop-up.
//
// The header line comes from a child "HeaderText" or "H"; its font size is bounded by the setting
// "Styles/Objects/LoadUnitView/MaxFontSize" (points, 400). Cell pictures come inline (Base64),
// by name or by URL through the process's web access; names and URLs pass the picture-name check.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QMultiHash>
#include <QNetworkReply>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QUuid>
#include <QVector>

#include <memory>

class QDialog;
class QPainter;
class QTextLayout;
class WebAccess;
class ZAVDataContainer;

class ZAVWIDGETPARSER_EXPORT ZAVLoadUnitView : public QAbstractItemView, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QAbstractItemView)

    enum ContentFlag {
        ShowTexts = 0x1,
        ShowPictures = 0x2,
        OwnTopBandSize = 0x4,
        QuantityOnly = 0x1000000,
        TextOnly = 0x2000000
    };

    explicit ZAVLoadUnitView(QWidget *parent = nullptr);
    ~ZAVLoadUnitView() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    // --- geometry -------------------------------------------------------------------------------
    QRect headerRect() const;
    QRect loadUnitRect() const;
    QRect gridRect() const;
    QRect readCellGeometry(int row) const;
    QList<QPainterPath> cellShapes(QPainterPath *freeArea, QPainterPath *outerArea) const;
    QRect lensRect() const;

    // --- item view ------------------------------------------------------------------------------
    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // --- state ----------------------------------------------------------------------------------
    ZAVDataContainer *getDataContainer() const;
    int getContentFlags() const;
    QColor getOuterColor() const;
    QColor getInnerColor() const;
    double getUnitWidth() const;
    double getUnitHeight() const;
    int getUnitWidthInt() const;
    int getUnitHeightInt() const;
    bool isYAxisUp() const;
    QString getHeaderText() const;
    int getHeaderFlags() const;
    QList<QPixmap> getCellPictures() const;
    bool arePicturesReady() const;
    bool isMainView() const;
    QDialog *getPopup() const;

    // The texts of the cells as a paint prepares them: band B at the top (name and text, or the
    // quantity or text alone), band A at the bottom (quantity and unit).
    struct CellTexts
    {
        QStringList textsA;
        QStringList textsB;
        int bandA = 0;
        int bandB = 0;
        int sizeA = 0xFFFF;
        int sizeB = 0xFFFF;
        int flagsA = Qt::AlignLeft;
        int flagsB = Qt::AlignLeft;
        QFont font;
    };
    CellTexts prepareCellTexts(const QList<QPainterPath> &shapes) const;
    // White text on dark cells, black on light ones.
    static QColor textColorFor(const QColor &cellColour);

    // A text of a cell band, drawn exactly as QPainter::drawText(rect, flags, text) draws it but
    // laid out and shaped once: a paint only draws the kept lines. Texts the kept form does not
    // cover (right-to-left painters, underlined or struck-out fonts, texts with length variants,
    // other flags than left, centred and word wrap) are drawn by QPainter each time.
    class BandText
    {
    public:
        // font is the band's font, deviceFont the same font as the painter holds it after
        // setFont (resolved for its device); direction the painter's layout direction.
        void prepare(const QString &text, const QFont &font, const QFont &deviceFont, const QRect &rect, int flags,
                     Qt::LayoutDirection direction);
        void draw(QPainter *painter) const;
        bool isLaidOut() const { return bool(mLayout); }

    private:
        std::shared_ptr<QTextLayout> mLayout;
        QVector<QPointF> mLinePositions;
        QRectF mRect;
        bool mClip = false;
        // Drawn by QPainter.
        QString mText;
        QFont mFont;
        int mFlags = 0;
    };

    // The shadow colours: colour darkened from factor a to b in n steps.
    static QList<QColor> darkerRamp(const QColor &colour, int a, int b, int n);

    // Opens the enlarged copy in a modal pop-up (returns when it is closed).
    void showPicturePopup();

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    // Shapes and fitted texts are computed anew at the next paint or move.
    void invalidateShapes();
    void slotIncomingFile(QUuid id, QUrl url, QByteArray data);
    void slotRequestError(QUuid id, QUrl url, QNetworkReply::NetworkError error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

private:
    int margin(const QString &name) const;
    QModelIndex selectionIndex(int row) const;
    int selectionColumn(int row) const;
    // Makes the cell shapes and what goes with them anew when the data, the size or the font
    // changed (only with a model).
    void ensureShapes() const;
    // The rows whose cell rectangle, one pixel wider and higher, may hold point, in row order
    // (null when none): the cells of the hit-test grid bucket of point.
    const QVector<int> *hitCandidates(const QPoint &point) const;
    void prepareBandTexts(QPainter *painter) const;
    void requestCellPicture();
    void finishPictureAnswer();

    QHash<QString, int> mMargins;
    ZAVDataContainer *mDataContainer = nullptr;
    QPointer<WebAccess> mWebAccess;
    QColor mOuterColor{Qt::white};
    QColor mInnerColor{Qt::white};
    double mUnitHeight = 0.0;
    double mUnitWidth = 0.0;
    int mUnitHeightInt = 0;
    int mUnitWidthInt = 0;
    int mDepth = 6;
    bool mYAxisUp = true;
    int mInnerStep = 2;
    QList<QPixmap> mCellPictures;
    bool mPicturesReady = false;
    bool mMainView = true;
    QPixmap mLensPixmap;
    QPointer<QDialog> mPopup;
    int mContentFlags = 0;
    QString mHeaderText;
    int mHeaderFlags = Qt::AlignLeft | Qt::TextWordWrap;
    QMultiHash<QUrl, int> mPendingPictures;
    bool mWebAccessConnected = false;
    // Set while the base class follows the mouse without a button: the view draws nothing for
    // the hovered cell, so the cells it would repaint for the hover change keep their pixels.
    bool mFollowingHover = false;

    struct ShapeCache
    {
        bool valid = false;
        QSize size;
        QFont font;
        quint64 generation = 0;
        QList<QPainterPath> shapes;
        // The same shapes as regions: at whole pixels a region holds exactly the points its path
        // holds, and answers faster.
        QVector<QRegion> shapeRegions;
        QList<QRect> rects;
        // Per row, the column of its selection field ("AUSW"), -1 without one.
        QVector<int> selectionColumns;
        QRect grid;
        QPainterPath freeArea;
        QPainterPath outerArea;
        // The same areas as rectangles: filled rectangle by rectangle they give the pixels of
        // the paths at a fraction of the cost.
        QVector<QRect> freeRects;
        QVector<QRect> outerRects;
        // Per row, what a paint draws of the cell: its rectangle (of the shape's bounds), the
        // part of it inside the grid, the gradient of its colour ("BC") and its text colour.
        struct CellPaint
        {
            QRect cell;
            QRect fill;
            QBrush brush;
            QColor textColour;
        };
        QVector<CellPaint> cells;
        // Hit-test grid over the cell rectangles (each one pixel wider and higher, as the move
        // handler tests them): per bucket the rows that reach into it, in row order.
        QRect hitBounds;
        int hitColumns = 0;
        int hitRows = 0;
        qint64 hitBucketWidth = 1;
        qint64 hitBucketHeight = 1;
        QVector<QVector<int>> hitBuckets;
    };
    struct TextCache
    {
        bool valid = false;
        QFont font;
        CellTexts texts;
        // The band texts laid out for a painter of this resolution and direction.
        bool bandsValid = false;
        int dpiX = 0;
        int dpiY = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QVector<BandText> bandsA;
        QVector<BandText> bandsB;
    };
    quint64 mGeneration = 0;
    mutable ShapeCache mShapeCache;
    mutable TextCache mTextCache;
};
