import QtQuick 2.0

// A busy indicator made of text, to stand behind a status message: a run of dots that grows by
// one every 400 ms up to three and then starts again empty. The component writes its own text.
QuendaText {
    id: root

    // While false the dots stand still; set again, the sequence restarts with a full pause.
    property bool animate: true

    SequentialAnimation {
        running: root.animate
        loops: Animation.Infinite

        PauseAnimation { duration: 400 }
        ScriptAction {
            script: {
                if (root.text.length >= 3)
                    root.text = ""
                else
                    root.text += "."
            }
        }
    }
}
