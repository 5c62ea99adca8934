// View trees: views replaced whole, folders merged in place, per-user and
// per-group trees found or created.
#include "merge/view_merge.h"

#include <cstring>
#include <functional>
#include <memory>

#include "ambrel/store_schema.h"
#include "merge/child_lookup.h"
#include "merge/element_reading.h"
#include "merge/user_tree_lookup.h"
#include "merge/view_tree_lookups.h"

namespace ambrel::merge {
namespace {

constexpr ChildKey ViewKey{AMBREL_VIEW_ELEMENT, AMBREL_NAME_ATTRIBUTE};
constexpr ChildKey FolderKey{AMBREL_FOLDER_ELEMENT, AMBREL_NAME_ATTRIBUTE};
constexpr ChildKey UserGroupTreeKey{AMBREL_USER_GROUP_VIEWS_ELEMENT, AMBREL_ID_ATTRIBUTE};

std::unique_ptr<TiXmlElement> CopyOf(const TiXmlElement& element) {
  return std::unique_ptr<TiXmlElement>(element.Clone()->ToElement());
}

void MergeView(TiXmlElement& deltaView, ChildLookup& storedViews, bool take) {
  const std::string* name = AttributeText(deltaView, AMBREL_NAME_ATTRIBUTE);
  if (name == nullptr) return;
  if (!HasChildNodes(deltaView)) {
    storedViews.RemoveNamesakes(*name, false);
    return;
  }
  // The view stored: the delta's own when it is taken, else a copy.
  std::unique_ptr<TiXmlElement> copy = take ? nullptr : CopyOf(deltaView);
  TiXmlElement& view = take ? deltaView : *copy;
  // A view sent without its layout keeps the layout it had: the first one
  // found among its stored namesakes, in document order.
  bool hasLayout = deltaView.FirstChildElement(AMBREL_LAYOUT_ELEMENT) != nullptr;
  const std::function<void(const TiXmlElement&)> carryLayout = [&](const TiXmlElement& stored) {
    if (hasLayout) return;
    if (const TiXmlElement* layout = stored.FirstChildElement(AMBREL_LAYOUT_ELEMENT)) {
      view.InsertEndChild(*layout);
      hasLayout = true;
    }
  };
  storedViews.RemoveNamesakes(*name, false, &carryLayout);
  if (take) {
    storedViews.AppendTaken(view);
  } else {
    storedViews.Append(std::move(copy));
  }
}

// Every attribute of the delta folder but "Name", in the delta's order: an
// existing one changes in its place, a new one goes after the existing ones.
void CopyFolderAttributes(const TiXmlElement& deltaFolder, TiXmlElement& storedFolder,
                          xml::EditJournal& edits) {
  for (const TiXmlAttribute* attribute = deltaFolder.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    if (std::strcmp(attribute->Name(), AMBREL_NAME_ATTRIBUTE) == 0) continue;
    edits.SetAttribute(storedFolder, attribute->NameTStr(), attribute->ValueStr());
  }
}

void MergeLevel(TiXmlElement& storedParent, TiXmlElement& deltaParent, ViewTreeLookups& lookups);

void MergeFolder(TiXmlElement& deltaFolder, ChildLookup& storedFolders, ViewTreeLookups& lookups,
                 xml::EditJournal& edits) {
  const std::string* name = AttributeText(deltaFolder, AMBREL_NAME_ATTRIBUTE);
  if (name == nullptr) return;
  if (!HasChildNodes(deltaFolder)) {
    const std::function<void(const TiXmlElement&)> forget = [&](const TiXmlElement& stored) {
      lookups.Forget(stored);
    };
    storedFolders.RemoveNamesakes(*name, false, &forget);
    return;
  }
  TiXmlElement* stored = storedFolders.First(*name);
  if (stored == nullptr) {
    auto folder = std::make_unique<TiXmlElement>(AMBREL_FOLDER_ELEMENT);
    folder->SetAttribute(std::string(AMBREL_NAME_ATTRIBUTE), *name);
    stored = storedFolders.Append(std::move(folder));
  }
  CopyFolderAttributes(deltaFolder, *stored, edits);
  MergeLevel(*stored, deltaFolder, lookups);
}

void MergeUserTrees(TiXmlElement& storedViews, TiXmlElement& deltaViews,
                    const MergeContext& context, ViewTreeLookups& lookups) {
  const size_t questions = CountChildElements(deltaViews, AMBREL_USER_VIEWS_ELEMENT);
  if (questions == 0) return;
  UserTreeLookup lookup(storedViews, context.lookupPolicy, questions, context.edits);
  for (TiXmlElement* delta = deltaViews.FirstChildElement(AMBREL_USER_VIEWS_ELEMENT);
       delta != nullptr; delta = delta->NextSiblingElement(AMBREL_USER_VIEWS_ELEMENT)) {
    const std::string* username = AttributeText(*delta, AMBREL_USERNAME_ATTRIBUTE);
    const std::string* id = AttributeText(*delta, AMBREL_ID_ATTRIBUTE);
    if (username == nullptr && id == nullptr) continue;
    TiXmlElement* stored = lookup.First(username, id);
    if (stored == nullptr) {
      auto tree = std::make_unique<TiXmlElement>(AMBREL_USER_VIEWS_ELEMENT);
      if (username != nullptr)
        tree->SetAttribute(std::string(AMBREL_USERNAME_ATTRIBUTE), *username);
      if (id != nullptr) tree->SetAttribute(std::string(AMBREL_ID_ATTRIBUTE), *id);
      stored = lookup.Append(std::move(tree));
    }
    MergeLevel(*stored, *delta, lookups);
  }
}

void MergeUserGroupTrees(TiXmlElement& storedViews, TiXmlElement& deltaViews,
                         const MergeContext& context, ViewTreeLookups& lookups) {
  const size_t questions = CountChildElements(deltaViews, AMBREL_USER_GROUP_VIEWS_ELEMENT);
  if (questions == 0) return;
  ChildLookup lookup(storedViews, UserGroupTreeKey, context.lookupPolicy, questions, context.edits);
  for (TiXmlElement* delta = deltaViews.FirstChildElement(AMBREL_USER_GROUP_VIEWS_ELEMENT);
       delta != nullptr; delta = delta->NextSiblingElement(AMBREL_USER_GROUP_VIEWS_ELEMENT)) {
    const std::string* id = AttributeText(*delta, AMBREL_ID_ATTRIBUTE);
    if (id == nullptr) continue;
    TiXmlElement* stored = lookup.First(*id);
    if (stored == nullptr) {
      auto tree = std::make_unique<TiXmlElement>(AMBREL_USER_GROUP_VIEWS_ELEMENT);
      tree->SetAttribute(std::string(AMBREL_ID_ATTRIBUTE), *id);
      stored = lookup.Append(std::move(tree));
    }
    MergeLevel(*stored, *delta, lookups);
  }
}

// Merges one level: first every delta "View" child of deltaParent into the
// "View" children of storedParent, then every delta "Folder" child into its
// "Folder" children, recursing into each folder merged. Children of other
// names are left alone on both sides. Recurses once per folder level of the
// delta, which the parse limits to MaxParseDepth. The lookups a level holds
// in lookups are those of storedParent, which no deeper level asks for nor
// removes.
void MergeLevel(TiXmlElement& storedParent, TiXmlElement& deltaParent, ViewTreeLookups& lookups) {
  const MergeContext& context = lookups.context();
  if (const size_t views = CountChildElements(deltaParent, AMBREL_VIEW_ELEMENT); views != 0) {
    ChildLookup& lookup = lookups.For(storedParent, ViewKey, views);
    TiXmlElement* next = nullptr;
    for (TiXmlElement* delta = deltaParent.FirstChildElement(AMBREL_VIEW_ELEMENT); delta != nullptr;
         delta = next) {
      // Taken first: a merged view may leave the delta.
      next = delta->NextSiblingElement(AMBREL_VIEW_ELEMENT);
      MergeView(*delta, lookup, context.takeDeltaElements);
    }
  }
  if (const size_t folders = CountChildElements(deltaParent, AMBREL_FOLDER_ELEMENT); folders != 0) {
    ChildLookup& lookup = lookups.For(storedParent, FolderKey, folders);
    for (TiXmlElement* delta = deltaParent.FirstChildElement(AMBREL_FOLDER_ELEMENT);
         delta != nullptr; delta = delta->NextSiblingElement(AMBREL_FOLDER_ELEMENT)) {
      MergeFolder(*delta, lookup, lookups, context.edits);
    }
  }
}

}  // namespace

void MergeViews(TiXmlElement& deltaViews, const MergeContext& context) {
  if (context.storeRoot == nullptr) return;
  TiXmlElement* storedViews = context.storeRoot->FirstChildElement(AMBREL_VIEWS_ELEMENT);
  if (storedViews == nullptr) return;
  ViewTreeLookups lookups(context);
  MergeLevel(*storedViews, deltaViews, lookups);
  MergeUserTrees(*storedViews, deltaViews, context, lookups);
  MergeUserGroupTrees(*storedViews, deltaViews, context, lookups);
}

}  // namespace ambrel::merge
