#pragma once
// The navigation tree of the system monitor: the item model over the navigation document that
// the monitoring server describes. Groups become folders, standard and trace views become
// selectable items that carry the parameter hash of the view they open (server address, page
// link, HTTP parameters). The navigation dock creates it empty and loads it once.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDomDocument>
#include <QPointer>

class VigilorTreeItem;
class ZAVConfig;

class VigilorTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Element levels a navigation document may nest, "Root" counted as the first; deeper
    // documents are refused before a document is built from them.
    static constexpr int MaximumDocumentDepth = 1024;

    explicit VigilorTreeModel(QObject *parent = nullptr);
    ~VigilorTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int position, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int position, int count, const QModelIndex &parent = QModelIndex()) override;

    // Where the server address and the product version for the placeholders come from.
    void setGlobalConfig(ZAVConfig *config);
    // Reads the navigation document from the server's answer: false (and an empty document) when
    // the text is not well-formed XML, nests its elements deeper than MaximumDocumentDepth or
    // leaves another bound of the system's XML reader; error then says why.
    static bool readDocument(const QByteArray &text, QDomDocument *document, QString *error = nullptr);
    // Builds the items of the document's "Root" below parent; false (and nothing changes) when
    // the document has no "Root" or nothing in it.
    bool loadDocument(const QDomDocument &document, int row, const QModelIndex &parent);
    // Depth-first search from start through its following siblings and their descendants.
    QModelIndex findIndexById(int id, const QModelIndex &start) const;

    bool moveUp(const QModelIndex &index);
    bool moveDown(const QModelIndex &index);
    // Inserts one prepared item that is in no tree yet; the model owns it on success. False, and
    // the caller keeps the item, when it cannot go there (a row outside the parent, the item
    // already in a tree, the parent itself or one of its ancestors).
    bool insertItem(int row, int count, const QModelIndex &parent, VigilorTreeItem *item);
    void replaceRoot(VigilorTreeItem *item);

    VigilorTreeItem *getItem(const QModelIndex &index) const;
    VigilorTreeItem *rootItem() const;

    // The monitoring server's address from the global configuration: "http://" is put in front
    // of a text without scheme; an address with a scheme ("https://...") is used as it is.
    static QString serverAddress(ZAVConfig *globalConfig);

signals:
    void rootItemReplaced();

private:
    void loadElements(const QDomElement &first, VigilorTreeItem *parentItem, int row,
                      const QHash<QString, QString> &placeholders, const QString &server);
    bool appendLoadedItem(const QModelIndex &parentIndex, VigilorTreeItem *parentItem, int row, VigilorTreeItem *item);
    QModelIndex indexOf(VigilorTreeItem *item) const;

    VigilorTreeItem *mRoot = nullptr;
    QPointer<ZAVConfig> mGlobalConfig;
};
