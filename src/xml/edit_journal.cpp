// Recording, undoing and committing edits of a document tree.
#include "xml/edit_journal.h"

#include <memory>

#include "xml/node_links.h"

namespace ambrel::xml {

// The one shared instance is built on first use with recording_ false, so edits_ stays empty and
// Commit, Undo and TouchedNodes find nothing to work on.
EditJournal& EditJournal::Unrecorded() {
  static EditJournal unrecorded(false);
  return unrecorded;
}

EditJournal::~EditJournal() { Commit(); }

void EditJournal::Remove(TiXmlNode& parent, TiXmlNode* node) {
  if (!recording_) {
    parent.RemoveChild(node);
    return;
  }
  // Recorded before the detach: parent and previous sibling can only be read while the node is
  // linked, and if push_back throws, the tree is still untouched.
  edits_.push_back(Edit{Kind::Removed, node, &parent, node->PreviousSibling(), nullptr});
  DetachNode(*node);
}

TiXmlNode* EditJournal::Append(TiXmlNode& parent, TiXmlNode* node) {
  // Holds the node while the record is made, so a throwing push_back frees it; release then hands
  // it to the parent.
  std::unique_ptr<TiXmlNode> owned(node);
  if (recording_) edits_.push_back(Edit{Kind::Appended, node, &parent, nullptr, nullptr});
  return parent.LinkEndChild(owned.release());
}

TiXmlNode* EditJournal::Move(TiXmlNode& parent, TiXmlNode* node) {
  if (recording_) {
    edits_.push_back(Edit{Kind::Moved, node, node->Parent(), node->PreviousSibling(), nullptr});
  }
  // Runs without recording too, since a move destroys nothing; the record above had to read the
  // old place first.
  DetachNode(*node);
  RelinkNode(parent, parent.LastChild(), *node);
  return node;
}

std::vector<EditJournal::Touched> EditJournal::TouchedNodes() const {
  std::vector<Touched> touched;
  // An estimate: a move can add three entries, and the vector then grows.
  touched.reserve(2 * edits_.size());
  for (const Edit& edit : edits_) {
    switch (edit.kind) {
      case Kind::Removed:
        touched.push_back({edit.node, Touch::Removed});
        touched.push_back({edit.parent, Touch::Changed});
        break;
      case Kind::Appended:
        touched.push_back({edit.node, Touch::Placed});
        touched.push_back({edit.parent, Touch::Changed});
        break;
      case Kind::Moved:
        // Where it went is where it stands now, unless a later edit took it
        // on (and recorded that too).
        touched.push_back({edit.node, Touch::Placed});
        touched.push_back({edit.parent, Touch::Changed});
        if (edit.node->Parent() != nullptr)
          touched.push_back({edit.node->Parent(), Touch::Changed});
        break;
      case Kind::AttributeChanged:
      case Kind::AttributeAdded:
        touched.push_back({edit.node, Touch::Changed});
        break;
    }
  }
  return touched;
}

void EditJournal::SetAttribute(TiXmlElement& element, const std::string& name,
                               const std::string& value) {
  if (!recording_) {
    element.SetAttribute(name, value);
    return;
  }
  if (TiXmlAttribute* existing = FindAttribute(element, name)) {
    // Stores the new value first; the swap below exchanges it with the attribute's, leaving the
    // old value here without needing memory. Setting "a" to "b" and then "c" leaves {"a", "b"}.
    oldValues_.push_back(value);
    try {
      edits_.push_back(Edit{Kind::AttributeChanged, &element, nullptr, nullptr, existing});
    } catch (...) {
      // Keeps one stored value per AttributeChanged record, which Undo relies on when it pops
      // them.
      oldValues_.pop_back();
      throw;
    }
    ValueOf(*existing).swap(oldValues_.back());
    return;
  }
  // Everything that needs memory happens before the element changes.
  auto added = std::make_unique<TiXmlAttribute>(name, value);
  edits_.push_back(Edit{Kind::AttributeAdded, &element, nullptr, nullptr, added.get()});
  AttachAttribute(element, added.release());
}

void EditJournal::Commit() noexcept {
  for (Edit& edit : edits_) {
    // A child removed before its parent was is already detached, so each is freed by its own
    // record.
    if (edit.kind == Kind::Removed) delete edit.node;
  }
  edits_.clear();
  oldValues_.clear();
}

void EditJournal::Undo() noexcept {
  // Last first, because each previous sibling is valid only for the tree as it stood at that edit.
  // Removing B, then C, from A, B, C records A as previous for both; relinking C and then B after
  // A restores the order, while the reverse would give A, C, B.
  for (auto edit = edits_.rbegin(); edit != edits_.rend(); ++edit) {
    switch (edit->kind) {
      case Kind::Removed:
        RelinkNode(*edit->parent, edit->previous, *edit->node);
        break;
      case Kind::Appended:
        DetachNode(*edit->node);
        delete edit->node;
        break;
      case Kind::Moved:
        DetachNode(*edit->node);
        RelinkNode(*edit->parent, edit->previous, *edit->node);
        break;
      case Kind::AttributeChanged:
        ValueOf(*edit->attribute).swap(oldValues_.back());
        oldValues_.pop_back();
        break;
      case Kind::AttributeAdded:
        RemoveAttribute(*edit->node->ToElement(), edit->attribute);
        break;
    }
  }
  edits_.clear();
  oldValues_.clear();
}

}  // namespace ambrel::xml
