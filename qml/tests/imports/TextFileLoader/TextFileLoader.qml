import QtQuick 2.4

// Test stand-in of the native text loader: reads resource files (":/name") asynchronously.
QtObject {
    property string fileName: ""
    property string fileContent: ""

    onFileNameChanged: {
        if (fileName === "")
            return
        var request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState === XMLHttpRequest.DONE && request.status === 200)
                fileContent = request.responseText
        }
        request.open("GET", fileName.charAt(0) === ":" ? "qrc" + fileName : fileName)
        request.send()
    }
}
