// The indexed ChildLookup: answers every question through a ChildIndex over
// the parent's children of the lookup's name, in constant time on average,
// so that a merge call of K delta elements into N stored ones costs O(N + K).
// The index lives as long as the lookup: one merge call.
#include <cassert>
#include <vector>

#include "merge/child_index.h"
#include "merge/child_lookup.h"

namespace ambrel::merge {
namespace {

class IndexedChildLookup final : public ChildLookup {
 public:
  IndexedChildLookup(TiXmlElement& parent, const ChildKey& key, xml::EditJournal& edits)
      : index_(parent, key), edits_(edits) {}

  TiXmlElement* First(const std::string& key, bool variant) override {
    return index_.First(key, variant);
  }

  void RemoveFirst(const std::string& key, bool variant) override {
    // Taken from the index first: an unrecorded removal destroys the child,
    // whose key the index reads. Should the removal throw, the index is
    // behind the document, and the merge call that owns it ends with it.
    if (TiXmlElement* first = index_.TakeFirst(key, variant)) edits_.Remove(index_.parent(), first);
  }

  void RemoveNamesakes(const std::string& key, bool variant,
                       const std::function<void(const TiXmlElement&)>* beforeRemoval) override {
    std::vector<TiXmlElement*> namesakes;
    index_.TakeAll(key, variant, namesakes);
    for (TiXmlElement* namesake : namesakes) {
      if (beforeRemoval != nullptr) (*beforeRemoval)(*namesake);
      edits_.Remove(index_.parent(), namesake);
    }
    std::vector<TiXmlElement*> keyless;
    index_.TakeKeyless(keyless);
    for (TiXmlElement* child : keyless) edits_.Remove(index_.parent(), child);
  }

  TiXmlElement* AppendCopy(const TiXmlElement& element) override {
    assert(element.ValueStr() == index_.key().childName);
    return Added(edits_.Append(index_.parent(), element.Clone()));
  }

  TiXmlElement* AppendTaken(TiXmlElement& element) override {
    assert(element.ValueStr() == index_.key().childName);
    return Added(edits_.Move(index_.parent(), &element));
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> element) override {
    assert(element->ValueStr() == index_.key().childName);
    return Added(edits_.Append(index_.parent(), element.release()));
  }

 private:
  TiXmlElement* Added(TiXmlNode* linked) {
    if (linked == nullptr) return nullptr;
    index_.Add(*linked->ToElement());
    return linked->ToElement();
  }

  ChildIndex index_;
  xml::EditJournal& edits_;
};

}  // namespace

std::unique_ptr<ChildLookup> MakeIndexedChildLookup(TiXmlElement& parent, const ChildKey& key,
                                                    xml::EditJournal& edits) {
  return std::make_unique<IndexedChildLookup>(parent, key, edits);
}

}  // namespace ambrel::merge
