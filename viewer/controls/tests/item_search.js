.pragma library
// Finds the parts of a control that its document does not expose, by what they are.

// Every item below `root` (depth first, `root` included) for which `test(item)` holds.
function findAll(root, test) {
    var found = []
    var visit = function(item) {
        if (test(item))
            found.push(item)
        var children = item.children || []
        for (var i = 0; i < children.length; ++i)
            visit(children[i])
    }
    visit(root)
    return found
}

// The first such item, or null.
function find(root, test) {
    var found = findAll(root, test)
    return found.length > 0 ? found[0] : null
}

// The first text item showing exactly `text`, or null.
function findText(root, text) {
    return find(root, function(item) { return item.text === text && item.font !== undefined })
}
